/*
 * The repeating timer and the session's status requests both end in Send, which builds a frame
 * from the session's present state and gives the port a limit on unread bytes. Outside Start and
 * Stop the session pointer is null and Send does nothing.
 */
#include "emulator/live/report_sender.h"

#include "emulator/core/status_frame.h"

#include <limits>

namespace zuv::emu {

namespace {

constexpr std::uint64_t kFrameRate = 48000;

} // namespace

ReportSender::ReportSender(VirtualPort& Port) : FPort(Port)
{
    FTimer.setInterval(kIntervalMs);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Send(kMaxUnread); });
}

void ReportSender::Start(const EmulatorSession& Session)
{
    FSession = &Session;
    FTimer.start();
}

void ReportSender::Stop()
{
    FTimer.stop();
    FSession = nullptr;
}

void ReportSender::OnStatusRequest()
{
    Send(std::numeric_limits<std::size_t>::max());
}

void ReportSender::Send(std::size_t MaxUnread)
{
    if (!FSession)
        return;
    // The processor runs its filter on every frame whether or not sound is played.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - FStarted).count();
    // 250000 us gives 12000 frames; the 32-bit count wraps to 0 after about 24.9 hours.
    const auto frames = static_cast<std::uint32_t>(static_cast<std::uint64_t>(us) * kFrameRate / 1000000);
    FPort.Send(StatusReportFrame(*FSession, frames), MaxUnread);
}

} // namespace zuv::emu
