#pragma once
// Reads a PCM WAV file in blocks: 16- or 24-bit samples, mono or stereo, 48000 Hz. Plain PCM
// (format tag 1) and WAVE_FORMAT_EXTENSIBLE with the PCM sub-format are accepted; anything else
// is refused. Chunks other than "fmt " and "data" are skipped.

#include "serial/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zuv::emu {

struct WavFormat {
    int Channels = 0;       // 1 or 2
    int BitsPerSample = 0;  // container size: 16 or 24
    int SampleRate = 0;     // always 48000 once accepted
    std::uint64_t Frames = 0;
};

class WavReader {
public:
    // Opens and checks the header. False with a one-line Error when the file cannot be read, is
    // not a WAV file, is not a supported format, or its data chunk is cut short.
    bool Open(const std::string& Path, std::string& Error);
    const WavFormat& Format() const { return FFormat; }

    // Reads up to MaxFrames frames into Out (MaxFrames * Channels values, interleaved), each
    // sample on the 24-bit scale (16-bit samples are multiplied by 256). Got is the number of
    // frames read, 0 at the end of the data. False with a one-line Error on a read failure or
    // when the file ends before its data chunk does.
    bool Read(std::int32_t* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error);

    // Reads up to MaxFrames frames as they are stored: little-endian samples of
    // BytesPerSample() bytes, interleaved, MaxFrames * BytesPerFrame() bytes at most. Got and
    // the result as for Read.
    bool ReadRaw(unsigned char* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error);
    std::size_t BytesPerSample() const { return static_cast<std::size_t>(FFormat.BitsPerSample / 8); }
    std::size_t BytesPerFrame() const { return BytesPerSample() * static_cast<std::size_t>(FFormat.Channels); }

    // Back to the first frame (for looping). Always succeeds on an open reader.
    void Rewind() { FNextFrame = 0; }

private:
    UniqueFd FFd;
    std::string FPath;
    WavFormat FFormat;
    std::uint64_t FDataOffset = 0;
    std::uint64_t FNextFrame = 0;
    std::vector<unsigned char> FBytes;
};

} // namespace zuv::emu
