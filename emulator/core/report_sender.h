#pragma once
// The emulator's transmit line: a status report (emulator/core/status_frame.h) 4 times a
// second, and one at once for every status request the session takes, written back through
// the port's server. The periodic reports stop piling up while nobody reads the port (at most
// kMaxUnread bytes wait); a requested one is always written, as far as the terminal takes it.

#include "emulator/core/emulator_session.h"
#include "emulator/core/port_server.h"

#include <chrono>
#include <cstddef>

namespace zuv::emu {

class ReportSender : public EmulatorSession::Observer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{250};
    static constexpr std::size_t kMaxUnread = 1024;

    explicit ReportSender(PortServer& Server);
    ReportSender(const ReportSender&) = delete;
    ReportSender& operator=(const ReportSender&) = delete;

    // Starts the periodic reports of Session (which must outlive this object's use).
    void Start(const EmulatorSession& Session);
    void OnStatusRequest() override;
    // No more reports (the port is about to go).
    void Stop();

    // The server's loop: when the next periodic report is due, and sending it then.
    void AddWaits(PortWait& Wait) const;
    void Work(Clock::time_point Now);

private:
    void Send(std::size_t MaxUnread);

    PortServer& FServer;
    const EmulatorSession* FSession = nullptr;
    Clock::time_point FStarted = Clock::now();
    Clock::time_point FNext{};
};

} // namespace zuv::emu
