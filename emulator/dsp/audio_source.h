#pragma once
// Audio input for render and the player: WAV files of 16-, 24- or 32-bit PCM or float samples
// read here (wav_reader.h), everything else through libsndfile, loaded only then
// (sndfile_library.h): every container and encoding it reads (RF64, AIFF, FLAC, ...), 8 to
// 32-bit integers and floats, any channel count.
//
// Little-endian 16- or 24-bit PCM in a WAV file is read as stored, for the packed loops;
// everything else is read as samples on the 24-bit scale:
//  - integers of up to 24 bits are exact (a 16-bit sample is multiplied by 256, an 8-bit one
//    by 65536);
//  - 32-bit integers drop their low 8 bits rounded to nearest, halves up, saturated at
//    8388607;
//  - floating-point samples are scaled by 2^23 (full scale is +-1.0), rounded to nearest
//    with halves to even, and saturated to -8388608..8388607 (so +1.0 gives 8388607); NaN
//    gives 0.

#include "common/unique_fd.h"
#include "emulator/dsp/sndfile_library.h"
#include "emulator/dsp/wav_reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zuv::emu {

class AudioSource {
public:
    // How Read hands over the data.
    enum class Layout {
        Packed16, // little-endian 16-bit samples as stored (ReadPacked)
        Packed24, // little-endian 24-bit samples as stored (ReadPacked)
        Samples,  // int32 values on the 24-bit scale (ReadSamples)
    };

    // Opens Path ("-" is standard input; a FIFO or pipe is read as a stream, and opening a
    // FIFO waits for a writer as any reader does). False with a one-line Error when it cannot
    // be opened, is a folder, is not audio this or libsndfile reads, or is a regular file
    // whose data is cut short.
    bool Open(const std::string& Path, std::string& Error);

    // The name for messages: the path as given (at most 80 characters) or "standard input".
    const std::string& Name() const { return FPath; }
    int Channels() const { return FChannels; }
    int Rate() const { return FRate; }
    // The number of frames, when the input says so before it is read (a regular file); a
    // stream's header may promise any length, so it has none.
    std::optional<std::uint64_t> Frames() const { return FFrames; }
    Layout DataLayout() const { return FLayout; }
    // Bytes of one frame as ReadPacked stores it (0 for Samples).
    std::size_t PackedFrameBytes() const;
    // True for a regular file (Rewind works).
    bool Seekable() const { return FSeekable; }

    // Reads up to MaxFrames frames as stored (Packed16/Packed24 only). Got is 0 at the end.
    // False with a one-line Error on a read failure.
    bool ReadPacked(unsigned char* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error);
    // Reads up to MaxFrames frames as interleaved 24-bit values, in any layout. Got and the
    // result as for ReadPacked.
    bool ReadSamples(std::int32_t* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error);
    // Back to the first frame of a seekable input; false otherwise.
    bool Rewind();

    // The conversions named above, one sample each.
    static std::int32_t FromInt32(std::int32_t v);
    static std::int32_t FromDouble(double v);

    AudioSource() = default;
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

private:
    void Reset();
    bool OpenWithSndfile(int Fd, bool Owned, std::string& Error);
    int RelayStream(int Fd, std::string& Error);
    bool ReadFloats(std::int32_t* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error);

    // WAV files read here (FOwnFd, or standard input, through FWav).
    UniqueFd FOwnFd;
    WavReader FWav;
    bool FOwnWav = false;
    // Everything else, through libsndfile; a stream it gets through FRelay, which hands on the
    // bytes FWav took before passing it on, then the rest.
    SndfileLibrary FLibrary;
    SndfileHandle FFile;
    std::jthread FRelay;
    std::string FPath;
    int FChannels = 0;
    int FRate = 0;
    std::optional<std::uint64_t> FFrames;
    Layout FLayout = Layout::Samples;
    bool FFloat = false;
    bool FSeekable = false;
    std::vector<unsigned char> FBytes;
    std::vector<double> FDoubles;
};

} // namespace zuv::emu
