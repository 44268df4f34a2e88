#include "serial/posix_port.h"

#include "common/unique_fd.h"
#include "serial/line_rate.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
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

PortState OpenFailure(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return PortState::PermissionDenied;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
    case ELOOP:
        return PortState::Missing;
    case ENOTTY:
        return PortState::NotATerminal;
    default:
        return PortState::Busy;
    }
}

OpenResult Refused(PortState state)
{
    return OpenResult{kNoPortHandle, state};
}

// What the open found a port in, to be put back at the close.
struct FoundSettings {
    termios line{};
    std::int32_t rate = 0;
    bool rateKnown = false;
};

bool SameSettings(const termios& a, const termios& b)
{
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag)
        return false;
    for (std::size_t i = 0; i < NCCS; ++i)
        if (a.c_cc[i] != b.c_cc[i])
            return false;
    return true;
}

// The descriptors this set of operations holds open, with what each was found in.
class HeldPorts {
public:
    HeldPorts(std::vector<std::string> lockDirs, std::string sysRoot, std::function<void(const std::string&)> beforeOpen)
        : FLockDirs(std::move(lockDirs)), FSysRoot(std::move(sysRoot)), FBeforeOpen(std::move(beforeOpen))
    {
    }

    OpenResult Open(const std::string& device, ConsoleUse console);
    bool Close(int fd);

private:
    std::vector<std::string> FLockDirs;
    std::string FSysRoot;
    std::function<void(const std::string&)> FBeforeOpen;
    std::map<int, FoundSettings> FFound;
};

std::string DescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

OpenResult HeldPorts::Open(const std::string& device, ConsoleUse console)
{
    // The name is looked up once, without opening the device (an open of a watchdog starts
    // it, of /dev/ptmx makes a new pseudo-terminal, of /dev/tty reaches the user's own
    // terminal). Every check is made on what that look-up found, and the device is opened
    // through it, so a link changed in between cannot lead the open anywhere else.
    const UniqueFd found(::open(device.c_str(), O_PATH | O_CLOEXEC));
    if (!found.Valid())
        return Refused(OpenFailure(errno));
    struct stat st {};
    if (::fstat(found.Get(), &st) != 0)
        return Refused(PortState::Missing);
    const std::string path = DescriptorPath(found.Get());
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    const std::string name = real ? std::string(real.get()).substr(std::string(real.get()).rfind('/') + 1) : std::string();
    const PortState terminal = CheckTerminalNode(st, name, FSysRoot);
    if (terminal == PortState::Console && (console != ConsoleUse::Allowed || IsConsoleAlias(st.st_rdev)))
        return Refused(PortState::Console);
    if (terminal != PortState::Ok && terminal != PortState::Console)
        return Refused(terminal);
    if (HeldByLockFile(path, FLockDirs))
        return Refused(PortState::LockFile);
    if (FBeforeOpen)
        FBeforeOpen(device);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid())
        return Refused(OpenFailure(errno));
    struct stat opened {};
    if (::fstat(fd.Get(), &opened) != 0 || opened.st_rdev != st.st_rdev || !::isatty(fd.Get()))
        return Refused(PortState::NotATerminal);
    // The lock first: a refused open must not touch the exclusive flag of the holder.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return Refused(PortState::Busy);
    // Another program's exclusive hold, which root's open passes: the port is in use.
    int exclusive = 0;
    if (::ioctl(fd.Get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        return Refused(PortState::Busy);
    FoundSettings settings;
    if (::tcgetattr(fd.Get(), &settings.line) != 0)
        return Refused(PortState::NotATerminal);
    settings.rateKnown = ReadLineRate(fd.Get(), settings.rate);
    if (::ioctl(fd.Get(), TIOCEXCL) != 0) {
        const int err = errno;
        return Refused(err == EPERM || err == EACCES ? PortState::PermissionDenied : PortState::Busy);
    }
    FFound[fd.Get()] = settings;
    return OpenResult{fd.Release(), PortState::Ok};
}

// Waits until the bytes written have left the line, at most twice their time on it and a
// fixed allowance; a far end that stops reading cannot hold the close up for longer.
void DrainBounded(int fd)
{
    constexpr int kAllowanceMs = 100;
    constexpr int kStepMs = 2;
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
        return;
    std::int32_t rate = 0;
    if (!ReadLineRate(fd, rate) || rate <= 0)
        rate = 9600;
    const std::int64_t boundMs = kAllowanceMs + 2 * static_cast<std::int64_t>(queued) * 10 * 1000 / rate;
    for (std::int64_t waited = 0; queued > 0 && waited < boundMs; waited += kStepMs) {
        ::poll(nullptr, 0, kStepMs);
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0)
            return;
    }
}

bool HeldPorts::Close(int fd)
{
    if (const auto held = FFound.find(fd); held != FFound.end()) {
        const FoundSettings found = held->second;
        FFound.erase(held);
        termios now{};
        std::int32_t rate = 0;
        const bool rateNow = ReadLineRate(fd, rate);
        if (::tcgetattr(fd, &now) == 0 && (!SameSettings(now, found.line) || (found.rateKnown && rateNow && rate != found.rate))) {
            DrainBounded(fd);
            ::tcsetattr(fd, TCSANOW, &found.line);
            // A free rate found at the open is not carried by the classic settings.
            if (found.rateKnown && ReadLineRate(fd, rate) && rate != found.rate)
                WriteLineRate(fd, found.rate);
        }
    }
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    return ::close(fd) == 0;
}

// Binary mode: no canonical input, echo, signal characters or translation either way,
// software flow control off, modem lines ignored and the receiver on.
constexpr tcflag_t kRawIflagOff = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IUCLC;
constexpr tcflag_t kRawOflagOff = OPOST;
constexpr tcflag_t kRawLflagOff = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
constexpr tcflag_t kRawCflagOn = CLOCAL | CREAD;

bool IsRaw(const termios& t)
{
    return (t.c_iflag & kRawIflagOff) == 0 && (t.c_oflag & kRawOflagOff) == 0 && (t.c_lflag & kRawLflagOff) == 0
        && (t.c_cflag & kRawCflagOn) == kRawCflagOn && t.c_cc[VMIN] == 0 && t.c_cc[VTIME] == 0;
}

void MakeRaw(termios& t)
{
    t.c_iflag &= ~kRawIflagOff;
    t.c_oflag &= ~kRawOflagOff;
    t.c_lflag &= ~kRawLflagOff;
    t.c_cflag |= kRawCflagOn;
    // The special characters cleared (0 disables them), reads that never wait.
    t.c_cc[VSTART] = 0;
    t.c_cc[VSTOP] = 0;
    t.c_cc[VEOF] = 0;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

int DataBitsOf(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

bool SetDataBits(termios& t, int bits)
{
    tcflag_t size = CS8;
    switch (bits) {
    case 5:
        size = CS5;
        break;
    case 6:
        size = CS6;
        break;
    case 7:
        size = CS7;
        break;
    case 8:
        break;
    default:
        return false;
    }
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | size;
    return true;
}

bool ReadTerminal(int fd, termios& line, PortSettings& settings)
{
    if (::tcgetattr(fd, &line) != 0)
        return false;
    std::int32_t baud = 0;
    if (!ReadLineRate(fd, baud))
        return false;
    settings.baud = baud;
    settings.dataBits = DataBitsOf(line.c_cflag);
    settings.parity = !(line.c_cflag & PARENB) ? Parity::None : (line.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    settings.stopBits = (line.c_cflag & CSTOPB) ? 2 : 1;
    settings.raw = IsRaw(line);
    return true;
}

bool GetSettings(PortHandle handle, PortSettings& settings)
{
    termios line{};
    return ReadTerminal(static_cast<int>(handle), line, settings);
}

bool SetSettings(PortHandle handle, const PortSettings& settings)
{
    const int fd = static_cast<int>(handle);
    // A rate of 0 would hang the line up; no driver takes it as a rate.
    if (settings.baud <= 0 || (settings.stopBits != 1 && settings.stopBits != 2))
        return false;
    termios line{};
    if (::tcgetattr(fd, &line) != 0)
        return false;
    if (!SetDataBits(line, settings.dataBits))
        return false;
    switch (settings.parity) {
    case Parity::None:
        line.c_cflag &= ~static_cast<tcflag_t>(PARENB);
        break;
    case Parity::Odd:
        line.c_cflag |= PARENB | PARODD;
        break;
    case Parity::Even:
        line.c_cflag = (line.c_cflag | PARENB) & ~static_cast<tcflag_t>(PARODD);
        break;
    }
    if (settings.stopBits == 2)
        line.c_cflag |= CSTOPB;
    else
        line.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    if (settings.raw)
        MakeRaw(line);
    const StandardRate* standard = FindStandardRate(settings.baud);
    if (standard && ::cfsetspeed(&line, standard->code) != 0)
        return false;
    if (::tcsetattr(fd, TCSANOW, &line) != 0)
        return false;
    if (!standard && !WriteLineRate(fd, settings.baud))
        return false;
    // tcsetattr succeeds when any part was taken: check what the driver holds now.
    termios nowLine{};
    PortSettings now;
    if (!ReadTerminal(fd, nowLine, now) || !SameDescriptionFlags(line, nowLine))
        return false;
    const std::int64_t diff = static_cast<std::int64_t>(now.baud) - settings.baud;
    return (diff < 0 ? -diff : diff) * 100 <= static_cast<std::int64_t>(settings.baud) * kRateTolerancePercent;
}

long WriteSome(PortHandle handle, ByteView data, int timeoutMs)
{
    const int fd = static_cast<int>(handle);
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

bool BytesWaiting(PortHandle handle, std::int32_t& count)
{
    const int fd = static_cast<int>(handle);
    count = 0;
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0)
        return false;
    if (n <= 0) {
        // Nothing waiting: tell an idle line from one whose device has gone.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) < 0)
            return false;
        if (p.revents & kGoneEvents) {
            errno = EIO; // hung up
            return false;
        }
        n = 0;
    }
    count = n;
    return true;
}

long ReadSome(PortHandle handle, char* buffer, std::size_t size)
{
    return ::read(static_cast<int>(handle), buffer, size);
}

} // namespace

SerialOps PosixSerialOps(std::vector<std::string> LockDirs, std::string SysRoot,
                         std::function<void(const std::string& Device)> BeforeOpen)
{
    const auto held = std::make_shared<HeldPorts>(std::move(LockDirs), std::move(SysRoot), std::move(BeforeOpen));
    SerialOps ops;
    ops.Open = [held](const std::string& Device, ConsoleUse Console) { return held->Open(Device, Console); };
    ops.Close = [held](PortHandle Handle) { return held->Close(static_cast<int>(Handle)); };
    ops.GetSettings = GetSettings;
    ops.SetSettings = SetSettings;
    ops.Write = WriteSome;
    ops.BytesWaiting = BytesWaiting;
    ops.Read = ReadSome;
    return ops;
}

} // namespace zuv
