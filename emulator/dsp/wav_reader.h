#pragma once
// Reads the WAV files users have, without libsndfile: a RIFF/WAVE file of 16-, 24- or 32-bit
// PCM or 32- or 64-bit float samples, in a plain format chunk or a WAVE_FORMAT_EXTENSIBLE one
// with a PCM or float sub-format, any chunks (odd-sized ones padded) before and after the data.
//
// The data chunk's size is kept to: a regular file whose data ends before it says is refused
// as truncated, and one whose data does not hold whole frames is refused; a stream ends at
// the size or at its end, with the last whole frame. The sizes a streaming writer leaves
// (a data size of 0 with a RIFF size that ends at the data's header, a data size of
// 0xFFFFFFFF, or a RIFF size of 0xFFFFFFFF with a data size beyond the file) mean "up to the
// end": the data is then what the file or stream holds, in whole frames.
//
// Anything else (another encoding or container, a header this reader cannot follow) is not
// its to judge: Open says NotMine, and the input goes to libsndfile as it came.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zuv::emu {

class WavReader {
public:
    enum class Encoding { Pcm16, Pcm24, Pcm32, Float32, Float64 };
    enum class Outcome {
        Read,    // a WAV file this reader reads; positioned at the first frame
        NotMine, // for another reader; a stream's bytes taken so far are in Consumed()
        Refused, // a WAV file whose data is cut short or ends inside a frame; Error says so
    };

    // Reads the header from Fd (not owned). Seekable: a regular file of FileSize bytes, whose
    // chunks are skipped by seeking; otherwise a stream, read in order. Name is for messages.
    Outcome Open(int Fd, bool Seekable, std::uint64_t FileSize, const std::string& Name, std::string& Error);

    // What was read from a stream before Open gave up (all of it, for the next reader).
    const std::vector<unsigned char>& Consumed() const { return FConsumed; }

    int Channels() const { return FChannels; }
    int Rate() const { return FRate; }
    Encoding DataEncoding() const { return FEncoding; }
    std::size_t FrameBytes() const { return FFrameBytes; }
    // The number of frames of a regular file; a stream has none.
    std::optional<std::uint64_t> Frames() const;

    // Reads up to MaxFrames frames as stored into Out (MaxFrames * FrameBytes() bytes). Got
    // is 0 at the end. False with a one-line Error on a read failure.
    bool Read(unsigned char* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error);
    // Back to the first frame (a regular file only).
    bool Rewind();

private:
    bool Take(unsigned char* Out, std::size_t Size);
    bool Skip(std::uint64_t Size);
    bool ParseFormat(const std::vector<unsigned char>& Fmt);
    bool SetDataLength(std::uint32_t Riff, std::uint32_t Data, const std::string& Name, std::string& Error);

    int FFd = -1;
    bool FSeekable = false;
    std::uint64_t FFileSize = 0;
    std::uint64_t FPos = 0;
    std::vector<unsigned char> FConsumed;
    int FChannels = 0;
    int FRate = 0;
    Encoding FEncoding = Encoding::Pcm16;
    std::size_t FFrameBytes = 0;
    std::uint64_t FDataStart = 0;
    std::optional<std::uint64_t> FDataBytes; // none: up to the stream's end
    std::uint64_t FLeft = 0;                 // bytes of data still to read, when bounded
};

} // namespace zuv::emu
