#include "emulator/live/port_pump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zuv::emu {

namespace {

constexpr int kNoClientRetryMs = 50; // how often to look again after a failing read
constexpr int kReadsPerWakeup = 16;  // then the event loop gets its turn again
constexpr int kOpensPollMs = 250;    // how often to look at the exclusive mode without word of opens

} // namespace

PortPump::PortPump(VirtualPort& Port, std::function<void(ByteView)> OnData, std::function<void()> AfterReads)
    : FPort(Port)
    , FOnData(std::move(OnData))
    , FAfterReads(std::move(AfterReads))
    , FReader(Port.MasterFd(), QSocketNotifier::Read)
{
    FRetry.setSingleShot(true);
    FRetry.setInterval(kNoClientRetryMs);
    QObject::connect(&FRetry, &QTimer::timeout, [this] { FReader.setEnabled(true); });
    QObject::connect(&FReader, &QSocketNotifier::activated, [this] { ReadWaiting(); });
    if (Port.OpensFd() >= 0) {
        FOpens = std::make_unique<QSocketNotifier>(Port.OpensFd(), QSocketNotifier::Read);
        QObject::connect(FOpens.get(), &QSocketNotifier::activated, [this] { FPort.ReleaseStaleExclusive(); });
    } else {
        QObject::connect(&FOpensPoll, &QTimer::timeout, [this] { FPort.ReleaseStaleExclusive(); });
        FOpensPoll.start(kOpensPollMs);
    }
}

void PortPump::ReadWaiting()
{
    for (int i = 0; i < kReadsPerWakeup; ++i) {
        const VirtualPort::ReadStatus st = FPort.Read(FChunk);
        if (st == VirtualPort::ReadStatus::Data) {
            FOnData(FChunk);
            continue;
        }
        if (st == VirtualPort::ReadStatus::Failed && !FReportedFailure) {
            FReportedFailure = true;
            std::fprintf(stderr, "zuv-emulator: reading %s: %s\n", FPort.SlavePath().c_str(), std::strerror(errno));
        }
        if (st != VirtualPort::ReadStatus::Nothing) {
            // A hang-up or a failing read: look again a little later instead of spinning.
            FReader.setEnabled(false);
            FRetry.start();
        }
        break;
    }
    FAfterReads();
}

} // namespace zuv::emu
