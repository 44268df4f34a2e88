#include "serial/simple232.h"

#include "serial/serial_ops.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <utility>

namespace zuv {

namespace {

constexpr int kInvalidHandle = -1;
constexpr std::size_t kTransferSize = 65536; // one read takes at most this much
constexpr std::uint8_t kFirstProbed = 1;
constexpr std::uint8_t kLastProbed = 9;
constexpr int kPollIntervalMs = 20;

// Write deadline: twice the time the bytes take on the line (ten bits each: start, eight
// data, stop) plus a fixed allowance for the driver. 585 bytes at 115200 baud: about 200 ms.
constexpr std::int64_t kWriteSlackMs = 100;
constexpr std::int64_t kWriteTimeFactor = 2;
constexpr std::int64_t kBitsPerByte = 10;
constexpr std::int32_t kFallbackBaud = 9600; // when the driver tells no rate

// The process-wide port: the descriptor and the line rate the write deadline is reckoned on.
struct TComHandle {
    int Fd = kInvalidHandle;
    std::int32_t Baud = 0;
};

TComHandle ComHandle;

PortSource& InstalledSource()
{
    static PortSource source = DefaultPortSource();
    return source;
}

std::chrono::milliseconds WriteAllowance(std::size_t bytes, std::int32_t baud)
{
    const std::int64_t rate = baud > 0 ? baud : kFallbackBaud;
    const std::int64_t lineMs = static_cast<std::int64_t>(bytes) * kBitsPerByte * 1000 / rate;
    return std::chrono::milliseconds(kWriteSlackMs + kWriteTimeFactor * lineMs);
}

bool OpenDevice(const ComPortInfo& info)
{
    if (!info.openable || info.device.empty())
        return false;
    const SerialOps& ops = CurrentSerialOps();
    const int fd = ops.Open(info.device);
    if (fd < 0) {
        ComHandle = TComHandle{};
        return false;
    }
    PortSettings settings;
    ComHandle.Fd = fd;
    ComHandle.Baud = ops.GetSettings(fd, settings) ? settings.Baud : 0;
    return true;
}

} // namespace

bool ComOpen(std::uint8_t Port)
{
    if (ComHandle.Fd != kInvalidHandle)
        return false;
    const std::optional<ComPortInfo> info = FindComPort(InstalledSource(), Port);
    return info && OpenDevice(*info);
}

bool ComClose()
{
    if (ComHandle.Fd == kInvalidHandle)
        return false;
    const int fd = ComHandle.Fd;
    ComHandle = TComHandle{};
    return CurrentSerialOps().Close(fd);
}

ByteString ComListPorts()
{
    ByteString list;
    if (ComHandle.Fd != kInvalidHandle)
        return list; // every open of the probe would be refused; the open port stays as it is
    const std::vector<ComPortInfo> map = ComPortMap();
    for (const ComPortInfo& info : map) {
        if (info.number < kFirstProbed || info.number > kLastProbed)
            continue;
        if (OpenDevice(info)) {
            list += std::to_string(info.number);
            list += ',';
            ComClose();
        }
    }
    if (!list.empty())
        list.pop_back();
    return list;
}

bool ComSetBaud(std::int32_t Baud)
{
    if (ComHandle.Fd == kInvalidHandle)
        return false;
    const SerialOps& ops = CurrentSerialOps();
    PortSettings settings;
    if (!ops.GetSettings(ComHandle.Fd, settings))
        return false;
    termios& t = settings.Line;
    settings.Baud = Baud;
    // Binary: no canonical input, echo, signal characters or translation either way.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IUCLC);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // 8 data bits, no parity, one stop bit; modem lines ignored, receiver on.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    // The special characters cleared (0 disables them), reads that never wait.
    t.c_cc[VSTART] = 0;
    t.c_cc[VSTOP] = 0;
    t.c_cc[VEOF] = 0;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (!ops.SetSettings(ComHandle.Fd, settings))
        return false;
    ComHandle.Baud = Baud;
    return true;
}

bool ComWrite(ByteView Data)
{
    if (ComHandle.Fd == kInvalidHandle)
        return false;
    const SerialOps& ops = CurrentSerialOps();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + WriteAllowance(Data.size(), ComHandle.Baud);
    std::size_t done = 0;
    bool first = true;
    while (first || done < Data.size()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (!first && left.count() <= 0)
            return false;
        first = false;
        const long n = ops.Write(ComHandle.Fd, Data.substr(done), static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (n > 0) {
            done += std::min(static_cast<std::size_t>(n), Data.size() - done);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return false; // the device refused or has gone
        } else if (Data.empty()) {
            return n == 0;
        }
    }
    return true;
}

bool ComBytesWaiting(std::int32_t& Count)
{
    Count = 0;
    if (ComHandle.Fd == kInvalidHandle)
        return false;
    std::int32_t n = 0;
    if (!CurrentSerialOps().BytesWaiting(ComHandle.Fd, n))
        return false;
    Count = std::max<std::int32_t>(n, 0);
    return true;
}

bool ComRead(ByteString& Data)
{
    Data.clear();
    if (ComHandle.Fd == kInvalidHandle)
        return false;
    std::int32_t waiting = 0;
    if (!ComBytesWaiting(waiting) || waiting <= 0)
        return false;
    const std::size_t want = std::min(static_cast<std::size_t>(waiting), kTransferSize);
    Data.resize(want);
    long got = -1;
    do {
        got = CurrentSerialOps().Read(ComHandle.Fd, Data.data(), want);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<long>(want)) {
        Data.clear();
        return false;
    }
    return true;
}

bool ComIsOpen()
{
    return ComHandle.Fd != kInvalidHandle;
}

void ComSetPortSource(PortSource Source)
{
    InstalledSource() = std::move(Source);
}

std::vector<ComPortInfo> ComPortMap()
{
    return MapComPorts(InstalledSource());
}

TSimple232::TSimple232() : FTimer(std::make_unique<QTimer>())
{
    FTimer->setInterval(kPollIntervalMs);
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { Tick(); });
    // Runs from creation wherever the thread has an event loop to run it.
    if (QAbstractEventDispatcher::instance(QThread::currentThread()))
        FTimer->start();
}

TSimple232::~TSimple232()
{
    FReady.reset();
    FTimer.reset();
    ComClose();
}

bool TSimple232::Open(std::uint8_t Port, std::int32_t Baud)
{
    if (!ComOpen(Port))
        return false;
    ComSetBaud(Baud);
    if (!FTimer->isActive() && QAbstractEventDispatcher::instance(QThread::currentThread()))
        FTimer->start();
    return true;
}

void TSimple232::Tick()
{
    if (ComHandle.Fd == kInvalidHandle) {
        FReady.reset();
        FTimer->stop(); // nothing to drain until Open succeeds
        return;
    }
    std::int32_t waiting = 0;
    if (!ComBytesWaiting(waiting))
        return; // a port that has hung up: keep ticking at the interval, its reads fail
    if (waiting > 0) {
        Poll();
        return;
    }
    Rest();
}

void TSimple232::Rest()
{
    if (!FReady || FReady->socket() != ComHandle.Fd) {
        FReady = std::make_unique<QSocketNotifier>(ComHandle.Fd, QSocketNotifier::Read);
        QObject::connect(FReady.get(), &QSocketNotifier::activated, FTimer.get(), [this] {
            FReady->setEnabled(false);
            FTimer->start();
        });
    }
    FTimer->stop();
    FReady->setEnabled(true);
}

bool TSimple232::Close()
{
    FReady.reset(); // never left watching a descriptor that is about to close
    return ComClose();
}

bool TSimple232::IsOpen() const
{
    return ComIsOpen();
}

bool TSimple232::Send(ByteView Data)
{
    if (!IsOpen())
        return true;
    return ComWrite(Data);
}

void TSimple232::Poll()
{
    if (!IsOpen())
        return;
    ByteString data;
    if (!ComRead(data))
        return;
    if (!data.empty() && FOnReceive)
        FOnReceive(*this, data);
}

} // namespace zuv
