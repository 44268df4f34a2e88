#include "emulator/core/virtual_port.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace zuv::emu {

namespace {

constexpr std::size_t kReadChunk = 65536;

std::string Errno()
{
    return std::strerror(errno);
}

bool SameFile(int Fd, const std::string& Path)
{
    struct stat a {};
    struct stat b {};
    return ::fstat(Fd, &a) == 0 && ::lstat(Path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string ReadLink(const std::string& Path)
{
    std::array<char, 4096> buf{};
    const ssize_t n = ::readlink(Path.c_str(), buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
}

// Makes the folder if it is missing; refuses one that is not ours or open to others (the panel
// would ignore it).
bool EnsureFolder(const std::string& Folder, std::string& Error)
{
    if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) {
        Error = "cannot create the ports folder " + Folder + ": " + Errno();
        return false;
    }
    struct stat st {};
    if (::lstat(Folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Error = "the ports folder " + Folder + " is not a folder";
        return false;
    }
    if (st.st_uid != ::getuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        Error = "the ports folder " + Folder + " must belong to this user and not be writable by others";
        return false;
    }
    return true;
}

} // namespace

std::string VirtualPort::PortsFolder()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg)
        return std::string(xdg) + "/zuv";
    return "/tmp/zuv-" + std::to_string(::getuid());
}

std::unique_ptr<VirtualPort> VirtualPort::Open(std::optional<int> Number, std::string& Error)
{
    if (Number && (*Number < kFirstNumber || *Number > kLastNumber)) {
        Error = "the port number must be 1 to 9";
        return nullptr;
    }
    auto p = std::make_unique<VirtualPort>(Key{});
    p->FFolder = PortsFolder();
    if (!EnsureFolder(p->FFolder, Error))
        return nullptr;

    p->FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p->FMaster < 0 || ::grantpt(p->FMaster) != 0 || ::unlockpt(p->FMaster) != 0) {
        Error = "cannot create a pseudo-terminal: " + Errno();
        return nullptr;
    }
    std::array<char, 256> name{};
    if (::ptsname_r(p->FMaster, name.data(), name.size()) != 0) {
        Error = "cannot name the pseudo-terminal: " + Errno();
        return nullptr;
    }
    p->FSlavePath = name.data();

    // Raw mode on both sides: every byte value passes unchanged, nothing is echoed.
    p->FSlaveHold = ::open(p->FSlavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (p->FSlaveHold < 0) {
        Error = "cannot open " + p->FSlavePath + ": " + Errno();
        return nullptr;
    }
    termios tio {};
    for (const int fd : {p->FSlaveHold, p->FMaster}) {
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    ::fcntl(p->FMaster, F_SETFL, ::fcntl(p->FMaster, F_GETFL) | O_NONBLOCK);

    if (Number) {
        if (!p->Claim(*Number, Error))
            return nullptr;
        return p;
    }
    for (int n = kFirstNumber; n <= kLastNumber; ++n) {
        std::string ignored;
        if (p->Claim(n, ignored))
            return p;
    }
    Error = "no free COM number (COM1 to COM9 are all taken in " + p->FFolder + ")";
    return nullptr;
}

bool VirtualPort::Claim(int Number, std::string& Error)
{
    const std::string com = "COM" + std::to_string(Number);
    const std::string link = FFolder + "/" + com;
    const std::string lock = link + ".lock";
    struct stat st {};
    const bool entry = ::lstat(link.c_str(), &st) == 0;
    const bool lockFile = ::lstat(lock.c_str(), &st) == 0;
    if (entry && !lockFile) {
        Error = com + " is taken (pinned in " + FFolder + ")";
        return false;
    }
    if (!entry && ::symlink(FSlavePath.c_str(), link.c_str()) != 0) {
        Error = "cannot create " + link + ": " + Errno();
        return false;
    }
    // From here a fresh link is ours; undo it on every failure.
    auto fail = [&](const std::string& Why) {
        if (!entry && ReadLink(link) == FSlavePath)
            ::unlink(link.c_str());
        if (FLock >= 0)
            ::close(FLock);
        FLock = -1;
        Error = Why;
        return false;
    };
    FLock = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FLock < 0)
        return fail("cannot create " + lock + ": " + Errno());
    if (::flock(FLock, LOCK_EX | LOCK_NB) != 0)
        return fail(com + " is in use by another running emulator");
    if (!SameFile(FLock, lock)) // removed by its previous holder while we opened it
        return fail(com + " changed hands while being claimed; try again");
    if (entry) {
        // A stale entry left by an emulator that died: point it at our terminal in one step.
        const std::string tmp = FFolder + "/." + com + "." + std::to_string(::getpid()) + ".tmp";
        ::unlink(tmp.c_str());
        if (::symlink(FSlavePath.c_str(), tmp.c_str()) != 0 || ::rename(tmp.c_str(), link.c_str()) != 0) {
            ::unlink(tmp.c_str());
            return fail("cannot replace the stale " + link + ": " + Errno());
        }
    }
    FNumber = Number;
    FLinkPath = link;
    FLockPath = lock;
    return true;
}

void VirtualPort::Unpublish()
{
    if (!FLinkPath.empty() && ReadLink(FLinkPath) == FSlavePath)
        ::unlink(FLinkPath.c_str());
    if (FLock >= 0) {
        if (SameFile(FLock, FLockPath))
            ::unlink(FLockPath.c_str());
        ::close(FLock);
        FLock = -1;
    }
    FLinkPath.clear();
}

VirtualPort::~VirtualPort()
{
    Unpublish();
    if (FSlaveHold >= 0)
        ::close(FSlaveHold);
    if (FMaster >= 0)
        ::close(FMaster);
}

bool VirtualPort::ReleaseStaleExclusive()
{
    int exclusive = 0;
    if (FSlaveHold < 0 || ::ioctl(FSlaveHold, TIOCGEXCL, &exclusive) != 0 || !exclusive)
        return false;
    if (::flock(FSlaveHold, LOCK_EX | LOCK_NB) != 0)
        return false; // its owner is alive
    const bool cleared = ::ioctl(FSlaveHold, TIOCNXCL) == 0;
    ::flock(FSlaveHold, LOCK_UN);
    return cleared;
}

VirtualPort::ReadStatus VirtualPort::Read(ByteString& Out)
{
    Out.resize(kReadChunk);
    const ssize_t n = ::read(FMaster, Out.data(), Out.size());
    if (n > 0) {
        Out.resize(static_cast<std::size_t>(n));
        return ReadStatus::Data;
    }
    Out.clear();
    if (n == 0)
        return ReadStatus::NoClient;
    if (errno == EAGAIN || errno == EINTR)
        return ReadStatus::Nothing;
    if (errno == EIO)
        return ReadStatus::NoClient;
    return ReadStatus::Failed;
}

} // namespace zuv::emu
