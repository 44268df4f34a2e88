#include "serial/posix_port.h"

#include "serial/line_rate.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zuv {

namespace {

struct StandardRate {
    std::int32_t baud;
    speed_t code;
};

constexpr std::array<StandardRate, 31> kStandardRates{{
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
    {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    {0, B0},
}};

// A driver may round a free rate to what its clock divides to; a UART tolerates about 2 %.
constexpr std::int64_t kRateTolerancePercent = 2;

constexpr short kGoneEvents = POLLHUP | POLLERR | POLLNVAL;

const StandardRate* FindStandardRate(std::int32_t baud)
{
    for (const StandardRate& r : kStandardRates)
        if (r.baud == baud && baud > 0)
            return &r;
    return nullptr;
}

bool ProcessAlive(long pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The process named by a lock file: ASCII decimal (the usual form) or a binary int (old form).
long LockFilePid(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return 0;
    char buf[64] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    if (n == sizeof(int)) {
        bool text = false;
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] >= '0' && buf[i] <= '9')
                text = true;
        if (!text) {
            int pid = 0;
            __builtin_memcpy(&pid, buf, sizeof pid);
            return pid;
        }
    }
    char* end = nullptr;
    const long pid = std::strtol(buf, &end, 10);
    return end != buf ? pid : 0;
}

bool SameDescriptionFlags(const termios& want, const termios& got)
{
    constexpr tcflag_t kCflagMask = CSIZE | PARENB | CSTOPB | CLOCAL | CREAD;
    constexpr tcflag_t kLflagMask = ICANON | ECHO | ISIG | IEXTEN;
    constexpr tcflag_t kIflagMask = IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP;
    return (want.c_cflag & kCflagMask) == (got.c_cflag & kCflagMask)
        && (want.c_lflag & kLflagMask) == (got.c_lflag & kLflagMask)
        && (want.c_iflag & kIflagMask) == (got.c_iflag & kIflagMask)
        && (want.c_oflag & OPOST) == (got.c_oflag & OPOST);
}

int OpenExclusive(const std::string& device, const std::vector<std::string>& lockDirs)
{
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0)
        return -1;
    if (!S_ISCHR(st.st_mode)) {
        errno = ENOTTY;
        return -1;
    }
    if (HeldByLockFile(device, lockDirs)) {
        errno = EBUSY;
        return -1;
    }
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    auto fail = [fd](int err) {
        ::close(fd);
        errno = err;
        return -1;
    };
    if (!::isatty(fd))
        return fail(ENOTTY);
    // The lock first: a refused open must not touch the exclusive flag of the holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(EBUSY);
    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int err = errno;
        ::flock(fd, LOCK_UN);
        return fail(err);
    }
    return fd;
}

bool CloseExclusive(int fd)
{
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    return ::close(fd) == 0;
}

bool GetSettings(int fd, PortSettings& settings)
{
    if (::tcgetattr(fd, &settings.Line) != 0)
        return false;
    std::int32_t baud = 0;
    if (!ReadLineRate(fd, baud))
        return false;
    settings.Baud = baud;
    return true;
}

bool SetSettings(int fd, const PortSettings& settings)
{
    // A rate of 0 would hang the line up; no driver takes it as a rate.
    if (settings.Baud <= 0)
        return false;
    termios line = settings.Line;
    const StandardRate* standard = FindStandardRate(settings.Baud);
    if (standard && ::cfsetspeed(&line, standard->code) != 0)
        return false;
    if (::tcsetattr(fd, TCSANOW, &line) != 0)
        return false;
    if (!standard && !WriteLineRate(fd, settings.Baud))
        return false;
    // tcsetattr succeeds when any part was taken: check what the driver holds now.
    PortSettings now;
    if (!GetSettings(fd, now) || !SameDescriptionFlags(line, now.Line))
        return false;
    const std::int64_t diff = static_cast<std::int64_t>(now.Baud) - settings.Baud;
    return (diff < 0 ? -diff : diff) * 100 <= static_cast<std::int64_t>(settings.Baud) * kRateTolerancePercent;
}

long WriteSome(int fd, ByteView data, int timeoutMs)
{
    if (data.empty())
        return ::write(fd, data.data(), 0);
    // Try at once: the line usually has room, and a wait costs a second system call.
    const long n = ::write(fd, data.data(), data.size());
    if (n >= 0 || errno != EAGAIN)
        return n;
    pollfd p{fd, POLLOUT, 0};
    const int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (r < 0)
        return -1;
    if (p.revents & kGoneEvents) {
        errno = EIO;
        return -1;
    }
    if (r == 0 || !(p.revents & POLLOUT)) {
        errno = EAGAIN;
        return -1;
    }
    return ::write(fd, data.data(), data.size());
}

bool BytesWaiting(int fd, std::int32_t& count)
{
    count = 0;
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0)
        return false;
    if (n <= 0) {
        // Nothing waiting: tell an idle line from one whose device has gone.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) < 0 || (p.revents & kGoneEvents))
            return false;
        n = 0;
    }
    count = n;
    return true;
}

long ReadSome(int fd, char* buffer, std::size_t size)
{
    return ::read(fd, buffer, size);
}

} // namespace

std::vector<std::string> StandardLockDirs()
{
    return {"/run/lock", "/var/lock"};
}

std::string LockFileName(const std::string& Device)
{
    char* resolved = ::realpath(Device.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string path(resolved);
    std::free(resolved);
    constexpr std::string_view kDev = "/dev/";
    std::string name = path.rfind(kDev, 0) == 0 ? path.substr(kDev.size()) : path.substr(path.rfind('/') + 1);
    for (char& c : name)
        if (c == '/')
            c = '_';
    return "LCK.." + name;
}

bool HeldByLockFile(const std::string& Device, const std::vector<std::string>& LockDirs)
{
    const std::string name = LockFileName(Device);
    if (name.empty())
        return false;
    for (const std::string& dir : LockDirs)
        if (ProcessAlive(LockFilePid(dir + "/" + name)))
            return true;
    return false;
}

SerialOps PosixSerialOps(std::vector<std::string> LockDirs)
{
    SerialOps ops;
    ops.Open = [dirs = std::move(LockDirs)](const std::string& device) { return OpenExclusive(device, dirs); };
    ops.Close = CloseExclusive;
    ops.GetSettings = GetSettings;
    ops.SetSettings = SetSettings;
    ops.Write = WriteSome;
    ops.BytesWaiting = BytesWaiting;
    ops.Read = ReadSome;
    return ops;
}

} // namespace zuv
