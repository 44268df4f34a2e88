#pragma once
// Runs the virtual port in the event loop: reads what the panel writes as it arrives and hands
// each chunk on, and gives the terminal's exclusive mode back to everybody when its holder is
// gone (VirtualPort::ReleaseStaleExclusive, looked at whenever another program opens or closes
// the terminal, or every quarter of a second where that word is not to be had).

#include "emulator/core/virtual_port.h"
#include "serial/byte_string.h"

#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>

namespace zuv::emu {

class PortPump {
public:
    // OnData gets every chunk read; AfterReads runs after each batch of reads.
    PortPump(VirtualPort& Port, std::function<void(ByteView)> OnData, std::function<void()> AfterReads);
    PortPump(const PortPump&) = delete;
    PortPump& operator=(const PortPump&) = delete;

private:
    void ReadWaiting();

    VirtualPort& FPort;
    std::function<void(ByteView)> FOnData;
    std::function<void()> FAfterReads;
    QSocketNotifier FReader;
    std::unique_ptr<QSocketNotifier> FOpens;
    QTimer FOpensPoll;
    QTimer FRetry;
    ByteString FChunk;
    bool FReportedFailure = false;
};

} // namespace zuv::emu
