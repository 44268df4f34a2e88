#include "emulator/dsp/wav_reader.h"

#include "emulator/dsp/pcm_samples.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zuv::emu {

namespace {

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr int kAcceptedRate = 48000;
// The GUID tail shared by the KSDATAFORMAT_SUBTYPE_* sub-formats; the first two bytes carry
// the format code.
constexpr std::array<unsigned char, 14> kSubFormatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void Unpack16(const unsigned char* In, std::int32_t* Out, std::size_t Samples)
{
    for (std::size_t i = 0; i < Samples; ++i, In += 2)
        Out[i] = LoadPcm16(In);
}

// In must have a spare byte after the last sample.
void Unpack24(const unsigned char* In, std::int32_t* Out, std::size_t Samples)
{
    for (std::size_t i = 0; i < Samples; ++i, In += 3)
        Out[i] = LoadPcm24(In);
}

// Reads exactly Size bytes at Offset; false on an error or a short file.
bool ReadAt(int Fd, std::uint64_t Offset, unsigned char* Out, std::size_t Size, bool& Short)
{
    Short = false;
    std::size_t done = 0;
    while (done < Size) {
        const ssize_t n = ::pread(Fd, Out + done, Size - done, static_cast<off_t>(Offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            Short = true;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool WavReader::Open(const std::string& Path, std::string& Error)
{
    FPath = Path;
    FFormat = {};
    FNextFrame = 0;
    FFd = UniqueFd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!FFd.Valid()) {
        Error = Path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(FFd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Error = Path + ": not a regular file";
        return false;
    }
    const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);

    bool isShort = false;
    std::array<unsigned char, 12> riff{};
    if (!ReadAt(FFd.Get(), 0, riff.data(), riff.size(), isShort) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        Error = Path + ": not a WAV file (no RIFF/WAVE header)";
        return false;
    }

    bool haveFmt = false;
    int blockAlign = 0;
    std::uint64_t pos = riff.size();
    for (;;) {
        std::array<unsigned char, 8> head{};
        if (!ReadAt(FFd.Get(), pos, head.data(), head.size(), isShort)) {
            Error = Path + (isShort ? ": no data chunk (file truncated?)" : ": read error");
            return false;
        }
        const std::uint32_t size = Le32(head.data() + 4);
        const std::uint64_t body = pos + head.size();
        if (std::memcmp(head.data(), "fmt ", 4) == 0) {
            if (size < 16 || size > 64) {
                Error = Path + ": malformed fmt chunk";
                return false;
            }
            std::array<unsigned char, 64> fmt{};
            if (!ReadAt(FFd.Get(), body, fmt.data(), size, isShort)) {
                Error = Path + ": truncated fmt chunk";
                return false;
            }
            std::uint16_t tag = Le16(fmt.data());
            const int channels = Le16(fmt.data() + 2);
            const std::uint32_t rate = Le32(fmt.data() + 4);
            blockAlign = Le16(fmt.data() + 12);
            const int bits = Le16(fmt.data() + 14);
            if (tag == kFormatExtensible) {
                const int cbSize = size >= 18 ? Le16(fmt.data() + 16) : 0;
                if (size < 40 || cbSize < 22) {
                    Error = Path + ": malformed WAVE_FORMAT_EXTENSIBLE header";
                    return false;
                }
                const int validBits = Le16(fmt.data() + 18);
                const unsigned char* guid = fmt.data() + 24;
                if (std::memcmp(guid + 2, kSubFormatTail.data(), kSubFormatTail.size()) != 0) {
                    Error = Path + ": unsupported WAV encoding (unknown sub-format); only PCM is accepted";
                    return false;
                }
                tag = Le16(guid);
                if (validBits == 0 || validBits > bits) {
                    Error = Path + ": malformed WAVE_FORMAT_EXTENSIBLE header (valid bits " +
                            std::to_string(validBits) + " of " + std::to_string(bits) + ")";
                    return false;
                }
            }
            if (tag != kFormatPcm) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(tag));
                Error = Path + ": unsupported WAV encoding (format " + hex + "); only PCM is accepted";
                return false;
            }
            if (bits != 16 && bits != 24) {
                Error = Path + ": unsupported sample size " + std::to_string(bits) + " bits; only 16 or 24 bits are accepted";
                return false;
            }
            if (channels != 1 && channels != 2) {
                Error = Path + ": unsupported channel count " + std::to_string(channels) + "; only mono or stereo is accepted";
                return false;
            }
            if (rate != kAcceptedRate) {
                Error = Path + ": unsupported sample rate " + std::to_string(rate) + " Hz; only 48000 Hz is accepted";
                return false;
            }
            if (blockAlign != channels * bits / 8) {
                Error = Path + ": malformed fmt chunk (block align " + std::to_string(blockAlign) + ")";
                return false;
            }
            FFormat.Channels = channels;
            FFormat.BitsPerSample = bits;
            FFormat.SampleRate = static_cast<int>(rate);
            haveFmt = true;
        } else if (std::memcmp(head.data(), "data", 4) == 0) {
            if (!haveFmt) {
                Error = Path + ": data chunk before the fmt chunk";
                return false;
            }
            if (body + size > fileSize) {
                Error = Path + ": truncated (data chunk holds " + std::to_string(size) + " bytes, file ends after " +
                        std::to_string(fileSize - body) + ")";
                return false;
            }
            if (size % static_cast<std::uint32_t>(blockAlign) != 0) {
                Error = Path + ": data chunk is not a whole number of frames";
                return false;
            }
            FDataOffset = body;
            FFormat.Frames = size / static_cast<std::uint32_t>(blockAlign);
            return true;
        }
        pos = body + size + (size & 1u);
        if (pos >= fileSize) {
            Error = Path + (haveFmt ? ": no data chunk (file truncated?)" : ": no fmt chunk");
            return false;
        }
    }
}

bool WavReader::ReadRaw(unsigned char* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error)
{
    Got = 0;
    if (!FFd.Valid()) {
        Error = "WAV reader is not open";
        return false;
    }
    const std::uint64_t left = FFormat.Frames - FNextFrame;
    const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(left, MaxFrames));
    if (frames == 0)
        return true;
    bool isShort = false;
    const std::uint64_t offset = FDataOffset + FNextFrame * BytesPerFrame();
    if (!ReadAt(FFd.Get(), offset, Out, frames * BytesPerFrame(), isShort)) {
        Error = FPath + (isShort ? ": file ends inside its data chunk" : std::string(": read error: ") + std::strerror(errno));
        return false;
    }
    FNextFrame += frames;
    Got = frames;
    return true;
}

bool WavReader::Read(std::int32_t* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error)
{
    Got = 0;
    // One spare byte after the samples lets the 24-bit unpacking load four bytes at a time.
    const std::size_t size = std::min<std::uint64_t>(MaxFrames, FFormat.Frames - FNextFrame) * BytesPerFrame();
    if (FBytes.size() < size + 1)
        FBytes.resize(size + 1);
    if (!ReadRaw(FBytes.data(), MaxFrames, Got, Error))
        return false;
    const std::size_t samples = Got * static_cast<std::size_t>(FFormat.Channels);
    if (BytesPerSample() == 2)
        Unpack16(FBytes.data(), Out, samples);
    else
        Unpack24(FBytes.data(), Out, samples);
    return true;
}

} // namespace zuv::emu
