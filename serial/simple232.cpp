#include "serial/simple232.h"

#include "serial/com_port_info.h"
#include "serial/serial_ops.h"
#include "serial/serial_platform.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace zuv {

namespace {

constexpr PortHandle kInvalidHandle = kNoPortHandle;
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
// lost: the device has gone (see ComLost).
struct TComHandle {
    PortHandle fd = kInvalidHandle;
    std::int32_t baud = 0;
    bool lost = false;
    std::uint64_t written = 0; // bytes handed to the device since the open
};

TComHandle ComHandle;

// A failure that means the device has gone rather than a refusal or a full line.
void NoteFailure(int err)
{
    if (err == EIO || err == ENXIO)
        ComHandle.lost = true;
}

std::chrono::milliseconds WriteAllowance(std::size_t bytes, std::int32_t baud)
{
    const std::int64_t rate = baud > 0 ? baud : kFallbackBaud;
    const std::int64_t lineMs = static_cast<std::int64_t>(bytes) * kBitsPerByte * 1000 / rate;
    return std::chrono::milliseconds(kWriteSlackMs + kWriteTimeFactor * lineMs);
}

bool OpenDevice(const ComPortInfo& info)
{
    if (info.state != PortState::Ok || info.device.empty())
        return false;
    const SerialOps& ops = CurrentSerialOps();
    const OpenResult opened = ops.Open(info.device, info.pinned ? ConsoleUse::Allowed : ConsoleUse::Refused);
    ComHandle = TComHandle{};
    if (opened.handle == kInvalidHandle)
        return false;
    PortSettings settings;
    ComHandle.fd = opened.handle;
    ComHandle.baud = ops.GetSettings(opened.handle, settings) ? settings.baud : 0;
    return true;
}

} // namespace

bool ComOpen(std::uint8_t Port)
{
    if (ComHandle.fd != kInvalidHandle)
        return false;
    const std::optional<ComPortInfo> info = PlatformFindPort(Port);
    return info && OpenDevice(*info);
}

bool ComOpenDevice(const std::string& Device)
{
    if (ComHandle.fd != kInvalidHandle)
        return false;
    ComPortInfo info;
    info.device = Device;
    info.state = PortState::Ok;
    return OpenDevice(info);
}

bool ComClose()
{
    if (ComHandle.fd == kInvalidHandle)
        return false;
    const int fd = ComHandle.fd;
    ComHandle = TComHandle{};
    return CurrentSerialOps().Close(fd);
}

ByteString ComListPorts()
{
    std::vector<PortProbe> probes;
    return ComListPorts(probes);
}

ByteString ComListPorts(std::vector<PortProbe>& Probes)
{
    Probes.clear();
    ByteString list;
    if (ComHandle.fd != kInvalidHandle)
        return list; // every open of the probe would be refused; the open port stays as it is
    Probes = ProbePorts(kFirstProbed, kLastProbed);
    for (const PortProbe& probe : Probes) {
        if (probe.number < kFirstProbed || probe.state != PortState::Ok)
            continue;
        list += std::to_string(probe.number);
        list += ',';
    }
    if (!list.empty())
        list.pop_back();
    return list;
}

bool ComSetBaud(std::int32_t Baud)
{
    if (ComHandle.fd == kInvalidHandle)
        return false;
    const SerialOps& ops = CurrentSerialOps();
    PortSettings settings;
    if (!ops.GetSettings(ComHandle.fd, settings))
        return false;
    settings.baud = Baud;
    settings.dataBits = 8;
    settings.parity = Parity::None;
    settings.stopBits = 1;
    settings.raw = true;
    if (!ops.SetSettings(ComHandle.fd, settings))
        return false;
    ComHandle.baud = Baud;
    return true;
}

bool ComWrite(ByteView Data)
{
    if (ComHandle.fd == kInvalidHandle)
        return false;
    const SerialOps& ops = CurrentSerialOps();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + WriteAllowance(Data.size(), ComHandle.baud);
    std::size_t done = 0;
    bool first = true;
    while (first || done < Data.size()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (!first && left.count() <= 0)
            return false;
        first = false;
        const long n = ops.Write(ComHandle.fd, Data.substr(done), static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (n > 0) {
            const std::size_t took = std::min(static_cast<std::size_t>(n), Data.size() - done);
            done += took;
            ComHandle.written += took;
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            NoteFailure(errno);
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
    if (ComHandle.fd == kInvalidHandle)
        return false;
    std::int32_t n = 0;
    if (!CurrentSerialOps().BytesWaiting(ComHandle.fd, n)) {
        NoteFailure(errno);
        return false;
    }
    Count = std::max<std::int32_t>(n, 0);
    return true;
}

bool ComRead(ByteString& Data)
{
    Data.clear();
    if (ComHandle.fd == kInvalidHandle)
        return false;
    std::int32_t waiting = 0;
    if (!ComBytesWaiting(waiting) || waiting <= 0)
        return false;
    const std::size_t want = std::min(static_cast<std::size_t>(waiting), kTransferSize);
    Data.resize(want);
    long got = -1;
    do {
        got = CurrentSerialOps().Read(ComHandle.fd, Data.data(), want);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<long>(want)) {
        Data.clear();
        return false;
    }
    return true;
}

bool ComIsOpen()
{
    return ComHandle.fd != kInvalidHandle;
}

std::uint64_t ComBytesWritten()
{
    return ComHandle.written;
}

bool ComLost()
{
    return ComHandle.fd != kInvalidHandle && ComHandle.lost;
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
    return ComOpen(Port) && Opened(Baud);
}

bool TSimple232::OpenDevice(const std::string& Device, std::int32_t Baud)
{
    return ComOpenDevice(Device) && Opened(Baud);
}

bool TSimple232::Opened(std::int32_t Baud)
{
    FLostReported = false;
    ComSetBaud(Baud);
    if (!FTimer->isActive() && QAbstractEventDispatcher::instance(QThread::currentThread()))
        FTimer->start();
    return true;
}

void TSimple232::Tick()
{
    if (ComHandle.fd == kInvalidHandle) {
        FReady.reset();
        FTimer->stop(); // nothing to drain until Open succeeds
        return;
    }
    std::int32_t waiting = 0;
    if (!ComBytesWaiting(waiting)) {
        ReportLost();
        return; // a port that has hung up: keep ticking at the interval, its reads fail
    }
    if (waiting > 0) {
        Poll();
        return;
    }
    Rest();
}

void TSimple232::Rest()
{
    if (!FReady || FReady->Handle() != ComHandle.fd)
        FReady = PlatformWatchReceived(ComHandle.fd, [this] { FTimer->start(); });
    if (!FReady)
        return; // nothing can wake the poll: it keeps its interval
    FTimer->stop();
    FReady->Arm();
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
    const bool written = ComWrite(Data);
    if (!written)
        ReportLost();
    return written;
}

void TSimple232::ReportLost()
{
    if (FLostReported || !ComLost())
        return;
    FLostReported = true;
    if (FOnLost)
        FOnLost(*this);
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
