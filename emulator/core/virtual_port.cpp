#include "emulator/core/virtual_port.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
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
constexpr int kHoldFdFloor = 100; // the lowest descriptor number the slave is held under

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

// The path that opens our terminal through the descriptor Fd of this process, when /proc
// leads there; Fallback otherwise.
std::string OwnedPath(int Fd, const std::string& Fallback)
{
    const std::string path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(Fd);
    struct stat viaProc {};
    struct stat held {};
    if (::stat(path.c_str(), &viaProc) == 0 && ::fstat(Fd, &held) == 0 && S_ISCHR(viaProc.st_mode)
        && viaProc.st_rdev == held.st_rdev)
        return path;
    return Fallback;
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

// The toolkit's last word when it cannot have a descriptor it needs (GLib's fatal error, a
// breakpoint trap) and an abort end the process where it stands, past every destructor. Their
// handler removes the entry of the port that this process publishes, so that nothing is left
// behind: what a handler may reach is kept here, for the one port published at a time.
struct Published {
    char link[PATH_MAX];
    char target[PATH_MAX];
    char lock[PATH_MAX];
};
Published gPublished{};
volatile std::sig_atomic_t gArmed = 0;
struct sigaction gOldTrap {};
struct sigaction gOldAbort {};

void RemovePublished(int Signal)
{
    if (gArmed) {
        char now[PATH_MAX];
        const ssize_t n = ::readlink(gPublished.link, now, sizeof now - 1);
        if (n >= 0) {
            now[n] = '\0';
            if (std::strcmp(now, gPublished.target) == 0)
                ::unlink(gPublished.link);
        }
        ::unlink(gPublished.lock);
    }
    // The toolkit's fatal error has said why on standard error: one line, status 1. An abort
    // goes on as one.
    if (Signal == SIGTRAP)
        ::_exit(1);
    ::signal(Signal, SIG_DFL);
    ::raise(Signal);
}

bool Fits(const std::string& Text)
{
    return Text.size() < PATH_MAX;
}

// Arms the handler for this entry, unless another port of this process has it.
bool ArmFatalCleanup(const std::string& Link, const std::string& Target, const std::string& Lock)
{
    if (gArmed || !Fits(Link) || !Fits(Target) || !Fits(Lock))
        return false;
    std::strcpy(gPublished.link, Link.c_str());
    std::strcpy(gPublished.target, Target.c_str());
    std::strcpy(gPublished.lock, Lock.c_str());
    gArmed = 1;
    struct sigaction act {};
    act.sa_handler = &RemovePublished;
    sigemptyset(&act.sa_mask);
    ::sigaction(SIGTRAP, &act, &gOldTrap);
    ::sigaction(SIGABRT, &act, &gOldAbort);
    return true;
}

void DisarmFatalCleanup()
{
    ::sigaction(SIGTRAP, &gOldTrap, nullptr);
    ::sigaction(SIGABRT, &gOldAbort, nullptr);
    gArmed = 0;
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

    p->FMaster = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!p->FMaster.Valid() || ::grantpt(p->FMaster.Get()) != 0 || ::unlockpt(p->FMaster.Get()) != 0) {
        Error = "cannot create a pseudo-terminal: " + Errno();
        return nullptr;
    }
    std::array<char, 256> name{};
    if (::ptsname_r(p->FMaster.Get(), name.data(), name.size()) != 0) {
        Error = "cannot name the pseudo-terminal: " + Errno();
        return nullptr;
    }
    p->FSlavePath = name.data();

    // Raw mode on both sides: every byte value passes unchanged, nothing is echoed.
    p->FSlaveHold = UniqueFd(::open(p->FSlavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!p->FSlaveHold.Valid()) {
        Error = "cannot open " + p->FSlavePath + ": " + Errno();
        return nullptr;
    }
    // Out of the way of the low numbers that every program has open, so that the link's
    // /proc/<pid>/fd/<n> is even less likely to mean something in a later process of the
    // same number.
    if (const int high = ::fcntl(p->FSlaveHold.Get(), F_DUPFD_CLOEXEC, kHoldFdFloor); high >= 0)
        p->FSlaveHold = UniqueFd(high);
    termios tio {};
    for (const int fd : {p->FSlaveHold.Get(), p->FMaster.Get()}) {
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    ::fcntl(p->FMaster.Get(), F_SETFL, ::fcntl(p->FMaster.Get(), F_GETFL) | O_NONBLOCK);
    // Before the terminal is published, so that every other open is seen.
    p->FWatch.emplace(p->FSlavePath);
    p->FLinkTarget = OwnedPath(p->FSlaveHold.Get(), p->FSlavePath);

    if (Number) {
        if (p->Claim(*Number, Error) != ClaimResult::Claimed)
            return nullptr;
        p->FFatalCleanup = ArmFatalCleanup(p->FLinkPath, p->FLinkTarget, p->FLockPath);
        return p;
    }
    for (int n = kFirstNumber; n <= kLastNumber; ++n) {
        std::string why;
        const ClaimResult r = p->Claim(n, why);
        if (r == ClaimResult::Claimed) {
            p->FFatalCleanup = ArmFatalCleanup(p->FLinkPath, p->FLinkTarget, p->FLockPath);
            return p;
        }
        if (r == ClaimResult::Failed) {
            // Not taken: the system refused (too many open files, a full disk, ...).
            Error = why;
            return nullptr;
        }
    }
    Error = "no free COM number (COM1 to COM9 are all taken in " + p->FFolder + ")";
    return nullptr;
}

VirtualPort::ClaimResult VirtualPort::Claim(int Number, std::string& Error)
{
    const std::string com = "COM" + std::to_string(Number);
    const std::string link = FFolder + "/" + com;
    const std::string lock = link + ".lock";
    struct stat st {};
    const bool entry = ::lstat(link.c_str(), &st) == 0;
    const bool lockFile = ::lstat(lock.c_str(), &st) == 0;
    if (entry && !lockFile) {
        Error = com + " is taken (pinned in " + FFolder + ")";
        return ClaimResult::Taken;
    }
    if (!entry && ::symlink(FLinkTarget.c_str(), link.c_str()) != 0) {
        const bool taken = errno == EEXIST; // made by another emulator meanwhile
        Error = "cannot create " + link + ": " + Errno();
        return taken ? ClaimResult::Taken : ClaimResult::Failed;
    }
    // From here a fresh link is ours; undo it on every failure.
    auto fail = [&](const std::string& Why, ClaimResult Result) {
        if (!entry && ReadLink(link) == FLinkTarget)
            ::unlink(link.c_str());
        FLock.Close();
        Error = Why;
        return Result;
    };
    FLock = UniqueFd(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!FLock.Valid())
        return fail("cannot create " + lock + ": " + Errno(), ClaimResult::Failed);
    if (::flock(FLock.Get(), LOCK_EX | LOCK_NB) != 0)
        return fail(com + " is in use by another running emulator", ClaimResult::Taken);
    if (!SameFile(FLock.Get(), lock)) // removed by its previous holder while we opened it
        return fail(com + " changed hands while being claimed; try again", ClaimResult::Taken);
    if (entry) {
        // A stale entry left by an emulator that died: point it at our terminal in one step.
        const std::string tmp = FFolder + "/." + com + "." + std::to_string(::getpid()) + ".tmp";
        ::unlink(tmp.c_str());
        if (::symlink(FLinkTarget.c_str(), tmp.c_str()) != 0 || ::rename(tmp.c_str(), link.c_str()) != 0) {
            const std::string why = "cannot replace the stale " + link + ": " + Errno();
            ::unlink(tmp.c_str());
            return fail(why, ClaimResult::Failed);
        }
    }
    FNumber = Number;
    FLinkPath = link;
    FLockPath = lock;
    return ClaimResult::Claimed;
}

void VirtualPort::Unpublish()
{
    if (FFatalCleanup) {
        DisarmFatalCleanup();
        FFatalCleanup = false;
    }
    if (!FLinkPath.empty() && ReadLink(FLinkPath) == FLinkTarget)
        ::unlink(FLinkPath.c_str());
    if (FLock.Valid()) {
        if (SameFile(FLock.Get(), FLockPath))
            ::unlink(FLockPath.c_str());
        FLock.Close();
    }
    FLinkPath.clear();
}

VirtualPort::~VirtualPort()
{
    Unpublish();
}

bool VirtualPort::ReleaseStaleExclusive()
{
    FWatch->TakeChanges();
    int exclusive = 0;
    if (::ioctl(FSlaveHold.Get(), TIOCGEXCL, &exclusive) != 0 || !exclusive)
        return false;
    // Our flock: a live client that took one (before it set the mode) still has it; and while
    // we hold it, a client that opens right now cannot take its own and set the mode between
    // our look and our clearing.
    if (::flock(FSlaveHold.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    bool cleared = false;
    if (!FWatch->OthersHaveItOpen())
        cleared = ::ioctl(FSlaveHold.Get(), TIOCNXCL) == 0;
    ::flock(FSlaveHold.Get(), LOCK_UN);
    return cleared;
}

bool VirtualPort::Send(ByteView Bytes, std::size_t MaxUnread)
{
    int unread = 0;
    if (::ioctl(FSlaveHold.Get(), FIONREAD, &unread) == 0 && unread > 0 && static_cast<std::size_t>(unread) > MaxUnread)
        return false;
    const ssize_t n = ::write(FMaster.Get(), Bytes.data(), Bytes.size());
    return n >= 0 && static_cast<std::size_t>(n) == Bytes.size();
}

VirtualPort::ReadStatus VirtualPort::Read(ByteString& Out)
{
    Out.resize(kReadChunk);
    const ssize_t n = ::read(FMaster.Get(), Out.data(), Out.size());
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
