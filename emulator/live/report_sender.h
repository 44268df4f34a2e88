#pragma once
// The emulator's transmit line: a status report (emulator/core/status_frame.h) 4 times a
// second, and one at once for every status request the session takes. The periodic reports
// stop piling up while nobody reads the port (at most kMaxUnread bytes wait); a requested one
// is always written, as far as the terminal takes it.

#include "emulator/core/emulator_session.h"
#include "emulator/core/virtual_port.h"

#include <QTimer>

#include <chrono>
#include <cstddef>

namespace zuv::emu {

class ReportSender : public EmulatorSession::Observer {
public:
    static constexpr int kIntervalMs = 250;
    static constexpr std::size_t kMaxUnread = 1024;

    explicit ReportSender(VirtualPort& Port);
    ReportSender(const ReportSender&) = delete;
    ReportSender& operator=(const ReportSender&) = delete;

    // Starts the periodic reports of Session (which must outlive this object's use).
    void Start(const EmulatorSession& Session);
    void OnStatusRequest() override;
    // No more reports (the port is about to go).
    void Stop();

private:
    void Send(std::size_t MaxUnread);

    VirtualPort& FPort;
    const EmulatorSession* FSession = nullptr;
    QTimer FTimer;
    std::chrono::steady_clock::time_point FStarted = std::chrono::steady_clock::now();
};

} // namespace zuv::emu
