#include "emulator/dsp/wav_writer.h"

#include "emulator/dsp/fixed_biquad.h"
#include "emulator/dsp/pcm_samples.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace zuv::emu {

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr int kBytesPerSample = 3;
constexpr std::uint64_t kHeaderSize = 44;
constexpr std::uint64_t kRiffLimit = 0xFFFFFFFFull;
constexpr int kTempAttempts = 100;

void Put16(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, std::uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// What a name that is not a regular file is, for the refusal.
const char* KindOf(mode_t Mode)
{
    if (S_ISDIR(Mode))
        return "a folder";
    if (S_ISCHR(Mode) || S_ISBLK(Mode))
        return "a device";
    if (S_ISFIFO(Mode))
        return "a pipe";
    if (S_ISSOCK(Mode))
        return "a socket";
    return "not a regular file";
}

} // namespace

WavWriter::~WavWriter() { Discard(); }

void WavWriter::Discard()
{
    FReplaced.Close();
    if (FTempPath.empty())
        return;
    FFd.Close();
    ::unlink(FTempPath.c_str());
    FTempPath.clear();
}

bool WavWriter::ResolveTarget(std::string& Error)
{
    FTarget = FPath;
    struct stat st {};
    if (::lstat(FPath.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true; // a new file (a missing folder shows when the temporary is created)
        Error = FPath + ": cannot create output: " + std::strerror(errno);
        return false;
    }
    if (S_ISREG(st.st_mode))
        return true;
    if (!S_ISLNK(st.st_mode)) {
        Error = FPath + ": is " + KindOf(st.st_mode) + ", not a regular file; refusing to replace it";
        return false;
    }
    if (::stat(FPath.c_str(), &st) != 0) {
        Error = FPath + ": is a link that leads nowhere (" + std::strerror(errno) + "); refusing to write through it";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        Error = FPath + ": is a link to " + KindOf(st.st_mode) + ", not a regular file; refusing to replace it";
        return false;
    }
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(FPath, ec);
    if (ec) {
        Error = FPath + ": cannot follow the link: " + ec.message();
        return false;
    }
    FTarget = real.string();
    return true;
}

bool WavWriter::Create(const std::string& Path, int Channels, std::uint64_t Frames, std::string& Error)
{
    Discard();
    FPath = Path;
    FChannels = Channels;
    FFrames = Frames;
    FWritten = 0;
    const std::uint64_t dataBytes = Frames * static_cast<std::uint64_t>(Channels) * kBytesPerSample;
    const std::uint64_t pad = dataBytes & 1u;
    if (Channels < 1 || Channels > 2 || kHeaderSize - 8 + dataBytes + pad > kRiffLimit) {
        Error = Path + ": output would exceed the 4 GiB size limit of a WAV file";
        return false;
    }

    if (!ResolveTarget(Error))
        return false;
    // The file about to be replaced, held so that its cached pages can be let go of early
    // (DropReplacedCache); absent for a new file.
    FReplaced = UniqueFd(::open(FTarget.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));

    // The temporary file sits beside the target so that the final rename stays on one file
    // system; the name is hidden and unique, and O_EXCL never reuses someone else's file.
    const std::size_t slash = FTarget.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : FTarget.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? FTarget : FTarget.substr(slash + 1);
    std::random_device seed;
    std::mt19937 gen(seed());
    for (int attempt = 0; attempt < kTempAttempts && !FFd.Valid(); ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(gen()));
        std::string candidate = dir + "." + base + suffix + ".part";
        FFd = UniqueFd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (FFd.Valid())
            FTempPath = std::move(candidate);
        else if (errno != EEXIST)
            break;
    }
    if (!FFd.Valid()) {
        Error = Path + ": cannot create output: " + std::strerror(errno);
        return false;
    }

    std::array<unsigned char, kHeaderSize> h{};
    std::memcpy(h.data(), "RIFF", 4);
    Put32(h.data() + 4, static_cast<std::uint32_t>(kHeaderSize - 8 + dataBytes + pad));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    Put32(h.data() + 16, 16);
    Put16(h.data() + 20, 1); // PCM
    Put16(h.data() + 22, static_cast<std::uint32_t>(Channels));
    Put32(h.data() + 24, kRate);
    Put32(h.data() + 28, kRate * static_cast<std::uint32_t>(Channels * kBytesPerSample));
    Put16(h.data() + 32, static_cast<std::uint32_t>(Channels * kBytesPerSample));
    Put16(h.data() + 34, 24);
    std::memcpy(h.data() + 36, "data", 4);
    Put32(h.data() + 40, static_cast<std::uint32_t>(dataBytes));
    if (!WriteAll(h.data(), h.size(), Error)) {
        Discard();
        return false;
    }
    // The whole file is reserved up front: a full disk shows now rather than after the work,
    // and the writes that follow need not allocate as they go. A file system that cannot
    // reserve simply allocates while writing.
    const auto total = static_cast<off_t>(kHeaderSize + dataBytes + pad);
    if (::fallocate(FFd.Get(), 0, 0, total) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        Error = Path + ": cannot reserve room for the output: " + std::strerror(errno);
        Discard();
        return false;
    }
    return true;
}

bool WavWriter::WriteAll(const unsigned char* Data, std::size_t Size, std::string& Error)
{
    std::size_t done = 0;
    while (done < Size) {
        const ssize_t n = ::write(FFd.Get(), Data + done, Size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Error = FPath + ": write error: " + std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WavWriter::Write(const std::int32_t* Samples, std::size_t Frames, std::string& Error)
{
    // One spare byte after the samples lets each sample be stored as four bytes, the next
    // sample overwriting the fourth.
    const std::size_t samples = Frames * static_cast<std::size_t>(FChannels);
    if (FBytes.size() < samples * kBytesPerSample + 1)
        FBytes.resize(samples * kBytesPerSample + 1);
    unsigned char* p = FBytes.data();
    for (std::size_t i = 0; i < samples; ++i, p += kBytesPerSample)
        StorePcm24(p, FixedBiquad::Saturate(Samples[i]));
    return WriteRaw(FBytes.data(), Frames, Error);
}

bool WavWriter::WriteRaw(const unsigned char* Data, std::size_t Frames, std::string& Error)
{
    if (!FFd.Valid()) {
        Error = FPath + ": output is not open";
        return false;
    }
    if (Frames > FFrames - FWritten) {
        Error = FPath + ": more frames than announced in the header";
        return false;
    }
    if (!WriteAll(Data, Frames * static_cast<std::size_t>(FChannels) * kBytesPerSample, Error))
        return false;
    FWritten += Frames;
    return true;
}

void WavWriter::DropReplacedCache() const
{
    struct stat st {};
    if (FReplaced.Valid() && ::fstat(FReplaced.Get(), &st) == 0 && S_ISREG(st.st_mode))
        ::posix_fadvise(FReplaced.Get(), 0, 0, POSIX_FADV_DONTNEED);
}

void WavWriter::StartWriteBack(std::uint64_t From, std::uint64_t To) const
{
    if (FFd.Valid() && To > From)
        ::sync_file_range(FFd.Get(), static_cast<off_t>(kHeaderSize + From), static_cast<off_t>(To - From),
                          SYNC_FILE_RANGE_WRITE);
}

bool WavWriter::Commit(std::string& Error)
{
    if (!FFd.Valid() || FTempPath.empty()) {
        Error = FPath + ": output is not open";
        return false;
    }
    if (FWritten != FFrames) {
        Error = FPath + ": only " + std::to_string(FWritten) + " of " + std::to_string(FFrames) + " frames written";
        Discard();
        return false;
    }
    if ((FFrames * static_cast<std::uint64_t>(FChannels) * kBytesPerSample) & 1u) {
        constexpr unsigned char zero = 0;
        if (!WriteAll(&zero, 1, Error)) {
            Discard();
            return false;
        }
    }
    if (!FFd.Close()) {
        Error = FPath + ": write error on close: " + std::strerror(errno);
        Discard();
        return false;
    }
    struct stat st {};
    if (::lstat(FTarget.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        Error = FPath + ": is now " + KindOf(st.st_mode) + ", not a regular file; refusing to replace it";
        Discard();
        return false;
    }
    if (::rename(FTempPath.c_str(), FTarget.c_str()) != 0) {
        Error = FPath + ": cannot replace: " + std::strerror(errno);
        Discard();
        return false;
    }
    FTempPath.clear();
    FReplaced.Close();
    return true;
}

} // namespace zuv::emu
