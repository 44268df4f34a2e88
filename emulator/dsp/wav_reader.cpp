/*
 * Walks the chunks of a RIFF/WAVE header up to the data chunk, then delivers the stored frames
 * without converting them. Open drives Take, Skip, ParseFormat and SetDataLength, which share one
 * position and the format fields; Read and Rewind rely on what they set. A regular file is read by
 * explicit offset, a stream strictly in order with its header bytes kept. Giving up with NotMine
 * therefore leaves another reader able to start from the beginning.
 */
#include "emulator/dsp/wav_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zuv::emu {

namespace {

constexpr std::uint32_t kClaim = 0xFFFFFFFF;
constexpr int kMaxChannels = 1024;                 // as many as libsndfile reads
constexpr std::uint32_t kMaxFormatChunk = 4096;    // larger ones are left to libsndfile
constexpr std::size_t kMaxStreamHeader = 1 << 20;  // a stream's chunks before its data
constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
// The sub-format GUID after its first two bytes (the format tag), the same for PCM and float.
constexpr unsigned char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Assembled byte by byte, lowest first, so neither host byte order nor alignment matters: 80 BB 00
// 00 reads as 48000.
std::uint32_t Get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t Get32(const unsigned char* p) { return Get16(p) | (Get16(p + 2) << 16); }

} // namespace

std::optional<std::uint64_t> WavReader::Frames() const
{
    if (!FSeekable || !FDataBytes)
        return std::nullopt;
    return *FDataBytes / FFrameBytes;
}

// Reads exactly Size bytes at the current position; false at the end before that or on an error.
bool WavReader::Take(unsigned char* Out, std::size_t Size)
{
    std::size_t done = 0;
    while (done < Size) {
        // pread leaves the descriptor's own offset where it was, so only FPos moves for a regular
        // file. Bytes of a stream cannot be read twice, which is why each one is also appended to
        // FConsumed.
        const ssize_t n = FSeekable ? ::pread(FFd, Out + done, Size - done, static_cast<off_t>(FPos + done))
                                    : ::read(FFd, Out + done, Size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (!FSeekable)
            FConsumed.insert(FConsumed.end(), Out + done, Out + done + n);
        done += static_cast<std::size_t>(n);
    }
    FPos += done;
    return done == Size;
}

// In a regular file only the position moves, and landing beyond the end counts as failure. A
// stream has to be read through, and since those bytes are kept, the limit is checked before
// reading to bound the memory used.
bool WavReader::Skip(std::uint64_t Size)
{
    if (FSeekable) {
        FPos += Size;
        return FPos <= FFileSize;
    }
    if (FConsumed.size() + Size > kMaxStreamHeader)
        return false;
    std::vector<unsigned char> skipped(static_cast<std::size_t>(Size));
    return Take(skipped.data(), skipped.size());
}

bool WavReader::ParseFormat(const std::vector<unsigned char>& Fmt)
{
    if (Fmt.size() < 16)
        return false;
    std::uint32_t tag = Get16(Fmt.data());
    const std::uint32_t channels = Get16(Fmt.data() + 2);
    const std::uint32_t rate = Get32(Fmt.data() + 4);
    const std::uint32_t align = Get16(Fmt.data() + 12);
    const std::uint32_t bits = Get16(Fmt.data() + 14);
    if (tag == kTagExtensible) {
        // The extension needs 40 bytes in all: its own size at 16, the real format tag at 24 and
        // the rest of the GUID at 26 to 39.
        if (Fmt.size() < 40 || Get16(Fmt.data() + 16) < 22 ||
            !std::equal(std::begin(kGuidTail), std::end(kGuidTail), Fmt.begin() + 26))
            return false;
        tag = Get16(Fmt.data() + 24);
    }
    if (tag == kTagPcm && bits == 16)
        FEncoding = Encoding::Pcm16;
    else if (tag == kTagPcm && bits == 24)
        FEncoding = Encoding::Pcm24;
    else if (tag == kTagPcm && bits == 32)
        FEncoding = Encoding::Pcm32;
    else if (tag == kTagFloat && bits == 32)
        FEncoding = Encoding::Float32;
    else if (tag == kTagFloat && bits == 64)
        FEncoding = Encoding::Float64;
    else
        return false;
    // The block align must match the packed sample size, such as 2 * 24 / 8 = 6 for 24-bit stereo.
    // This also keeps FFrameBytes above zero for the divisions elsewhere.
    if (channels < 1 || channels > kMaxChannels || rate < 1 || align != channels * bits / 8)
        return false;
    FChannels = static_cast<int>(channels);
    FRate = static_cast<int>(rate);
    FFrameBytes = align;
    return true;
}

bool WavReader::SetDataLength(std::uint32_t Riff, std::uint32_t Data, const std::string& Name, std::string& Error)
{
    // A zero data size is ambiguous. With a 44-byte header, a RIFF size of 36 ends exactly at the
    // data and so means "unknown"; a larger one means that the data chunk is really empty and
    // something follows.
    const bool claim = Data == kClaim || Riff == kClaim || (Data == 0 && std::uint64_t{Riff} + 8 <= FDataStart);
    if (!FSeekable) {
        // An empty FDataBytes makes Read go on to the stream's end. A stated size cannot be
        // compared with a length here, as a stream has none.
        FDataBytes.reset();
        if (!claim)
            FDataBytes = Data;
        FLeft = Data;
        return true;
    }
    // What the file holds after the data chunk's header (none, should it have grown since its
    // size was taken).
    const std::uint64_t held = FFileSize > FDataStart ? FFileSize - FDataStart : 0;
    // A claim whose data size is nonzero and fits the file is not overridden; it passes through
    // the ordinary checks below. Otherwise the whole frames present are used: 1003 bytes held at 6
    // bytes a frame give 1002.
    if (claim && (Data == 0 || Data > held)) {
        FDataBytes = held - held % FFrameBytes;
    } else if (Data > held) {
        Error = Name + ": truncated (the data ends before its header says)";
        return false;
    } else if (Data % FFrameBytes != 0) {
        Error = Name + ": the data chunk does not hold whole frames";
        return false;
    } else {
        FDataBytes = Data;
    }
    FLeft = *FDataBytes;
    return true;
}

WavReader::Outcome WavReader::Open(int Fd, bool Seekable, std::uint64_t FileSize, const std::string& Name,
                                   std::string& Error)
{
    FFd = Fd;
    FSeekable = Seekable;
    FFileSize = FileSize;
    FPos = 0;
    FConsumed.clear();
    // Zero channels marks that no format chunk has been accepted yet; the loop tests this for both
    // the data chunk and a second format chunk.
    FChannels = 0;
    unsigned char head[12];
    if (!Take(head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return Outcome::NotMine;
    const std::uint32_t riff = Get32(head + 4);
    for (;;) {
        unsigned char chunk[8];
        if (!Take(chunk, sizeof chunk))
            return Outcome::NotMine;
        const std::uint32_t size = Get32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (FChannels == 0)
                return Outcome::NotMine; // data before its format
            FDataStart = FPos;
            return SetDataLength(riff, size, Name, Error) ? Outcome::Read : Outcome::Refused;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (FChannels != 0 || size > kMaxFormatChunk)
                return Outcome::NotMine;
            // Odd-sized chunks are followed by a pad byte: a size of 17 reads 18 bytes, and the
            // resize below drops the last one before parsing.
            std::vector<unsigned char> fmt(size + (size & 1u));
            if (!Take(fmt.data(), fmt.size()))
                return Outcome::NotMine;
            fmt.resize(size);
            if (!ParseFormat(fmt))
                return Outcome::NotMine;
            continue;
        }
        // Widened first, because a size of 0xFFFFFFFF plus its pad byte would wrap to 0 in 32
        // bits.
        if (!Skip(std::uint64_t{size} + (size & 1u)))
            return Outcome::NotMine;
    }
}

bool WavReader::Read(unsigned char* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error)
{
    Got = 0;
    std::size_t want = MaxFrames * FFrameBytes;
    // Keeps chunks that follow the data from being read as samples.
    if (FDataBytes)
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, FLeft));
    std::size_t done = 0;
    // A pipe may return less than asked for, so reading repeats until the request is filled or the
    // input ends. On an error Got stays 0, even if some bytes had already arrived.
    while (done < want) {
        const ssize_t n = FSeekable ? ::pread(FFd, Out + done, want - done, static_cast<off_t>(FPos))
                                    : ::read(FFd, Out + done, want - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Error = "read error: " + std::string(std::strerror(errno));
            return false;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        FPos += static_cast<std::uint64_t>(n);
    }
    FLeft -= std::min<std::uint64_t>(FLeft, done);
    Got = done / FFrameBytes;
    if (done % FFrameBytes != 0)
        FLeft = 0; // the stream ended inside a frame: that is its end
    return true;
}

bool WavReader::Rewind()
{
    if (!FSeekable || !FDataBytes)
        return false;
    // Setting the position is enough, since reads of a regular file take their offset from FPos.
    FPos = FDataStart;
    FLeft = *FDataBytes;
    return true;
}

} // namespace zuv::emu
