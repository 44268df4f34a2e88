#include "emulator/dsp/output_file.h"

#include "common/quoting.h"
#include "emulator/dsp/interrupt_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace zuv::emu {

namespace {

constexpr int kTempAttempts = 100;
constexpr mode_t kCarriedBits = S_IRWXU | S_IRWXG | S_IRWXO | S_ISVTX;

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

// Hands Data to Put (a write at the position Done bytes in) until all Size bytes are taken,
// again after an interrupted call. Returns false with "<Name>: write error: <reason>" when a
// call fails.
template <class Call>
bool WriteWhole(const void* Data, std::size_t Size, const std::string& Name, std::string& Error, Call&& Put)
{
    const auto* p = static_cast<const unsigned char*>(Data);
    std::size_t done = 0;
    while (done < Size) {
        const ssize_t n = Put(p + done, Size - done, done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Error = Name + ": write error: " + std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard()
{
    if (FTempPath.empty())
        return;
    FFd.Close();
    if (FGuard)
        FGuard->Atomically([&] {
            ::unlink(FTempPath.c_str());
            FGuard->Remove({});
        });
    else
        ::unlink(FTempPath.c_str());
    FTempPath.clear();
}

bool OutputFile::ResolveTarget(std::string& Error)
{
    FTarget = FPath;
    struct stat st {};
    if (::lstat(FPath.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true; // a new file (a missing folder shows when the temporary is created)
        Error = FName + ": cannot create output: " + std::strerror(errno);
        return false;
    }
    if (S_ISREG(st.st_mode))
        return true;
    if (!S_ISLNK(st.st_mode)) {
        Error = FName + ": is " + KindOf(st.st_mode) + ", not a regular file; refusing to replace it";
        return false;
    }
    if (::stat(FPath.c_str(), &st) != 0) {
        Error = FName + ": is a link that leads nowhere (" + std::strerror(errno) + "); refusing to write through it";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        Error = FName + ": is a link to " + KindOf(st.st_mode) + ", not a regular file; refusing to replace it";
        return false;
    }
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(FPath, ec);
    if (ec) {
        Error = FName + ": cannot follow the link: " + ec.message();
        return false;
    }
    FTarget = real.string();
    return true;
}

void OutputFile::CarryOverMode(int Fd) const
{
    struct stat st {};
    if (::stat(FTarget.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return; // a new file: the usual mode from the umask
    // The owner first: a change of owner clears mode bits. One who may not give the file away
    // may still be able to keep its group.
    if (::fchown(Fd, st.st_uid, st.st_gid) != 0 && ::fchown(Fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // neither: the new file keeps this user's owner and group
    }
    if (::fchmod(Fd, st.st_mode & kCarriedBits) != 0) {
        // the usual mode from the umask then
    }
}

bool OutputFile::Create(const std::string& Path, InterruptGuard* Guard, std::string& Error)
{
    Discard();
    FFd.Close();
    FStdout = -1;
    FSeekable = false;
    FBase = 0;
    FGuard = Guard;
    FPath = Path;
    if (Path == "-") {
        FName = "standard output";
        FStdout = STDOUT_FILENO;
        struct stat st {};
        const int flags = ::fcntl(FStdout, F_GETFL);
        const off_t at = ::lseek(FStdout, 0, SEEK_CUR);
        if (::fstat(FStdout, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 && !(flags & O_APPEND) && at >= 0) {
            FSeekable = true;
            FBase = static_cast<std::uint64_t>(at);
        }
        return true;
    }
    FName = OneLine(Path);
    if (!ResolveTarget(Error))
        return false;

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
        if (FGuard) {
            // Named to the guard in the same step as it is made, so an interruption never
            // finds it unnamed.
            FGuard->Atomically([&] {
                FFd = UniqueFd(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
                if (FFd.Valid())
                    FGuard->Remove(candidate);
            });
        } else {
            FFd = UniqueFd(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        }
        if (FFd.Valid())
            FTempPath = std::move(candidate);
        else if (errno != EEXIST)
            break;
    }
    if (!FFd.Valid()) {
        Error = FName + ": cannot create output: " + std::strerror(errno);
        return false;
    }
    CarryOverMode(FFd.Get());
    FSeekable = true;
    return true;
}

bool OutputFile::Write(const void* Data, std::size_t Size, std::string& Error)
{
    return WriteWhole(Data, Size, FName, Error, [this](const unsigned char* P, std::size_t N, std::size_t) {
        return ::write(Fd(), P, N);
    });
}

bool OutputFile::WriteAt(const void* Data, std::size_t Size, std::uint64_t Offset, std::string& Error)
{
    if (!FSeekable) {
        Error = FName + ": cannot rewrite what was written";
        return false;
    }
    return WriteWhole(Data, Size, FName, Error, [&](const unsigned char* P, std::size_t N, std::size_t Done) {
        return ::pwrite(Fd(), P, N, static_cast<off_t>(FBase + Offset + Done));
    });
}

bool OutputFile::Commit(std::string& Error)
{
    if (IsStdout())
        return true;
    if (!FFd.Valid() || FTempPath.empty()) {
        Error = FName + ": output is not open";
        return false;
    }
    if (!FFd.Close()) {
        Error = FName + ": write error on close: " + std::strerror(errno);
        Discard();
        return false;
    }
    struct stat st {};
    if (::lstat(FTarget.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        Error = FName + ": is now " + KindOf(st.st_mode) + ", not a regular file; refusing to replace it";
        Discard();
        return false;
    }
    auto publish = [&] {
        const bool ok = ::rename(FTempPath.c_str(), FTarget.c_str()) == 0;
        if (ok && FGuard)
            FGuard->Remove({});
        return ok;
    };
    const bool renamed = FGuard ? FGuard->Atomically(publish) : publish();
    if (!renamed) {
        Error = FName + ": cannot replace: " + std::strerror(errno);
        Discard();
        return false;
    }
    FTempPath.clear();
    return true;
}

} // namespace zuv::emu
