#include "emulator/core/report_sender.h"

#include "emulator/core/status_frame.h"

#include <limits>

namespace zuv::emu {

namespace {

constexpr std::uint64_t kFrameRate = 48000;

} // namespace

ReportSender::ReportSender(PortServer& Server) : FServer(Server) {}

void ReportSender::Start(const EmulatorSession& Session)
{
    FSession = &Session;
    FNext = Clock::now() + kInterval;
}

void ReportSender::Stop()
{
    FSession = nullptr;
}

void ReportSender::OnStatusRequest()
{
    Send(std::numeric_limits<std::size_t>::max());
}

void ReportSender::AddWaits(PortWait& Wait) const
{
    if (FSession)
        Wait.WakeBy(FNext);
}

void ReportSender::Work(Clock::time_point Now)
{
    if (!FSession || Now < FNext)
        return;
    Send(kMaxUnread);
    // Every kInterval from the start; a late wake-up does not make up the reports it missed.
    FNext += kInterval;
    if (FNext <= Now)
        FNext = Now + kInterval;
}

void ReportSender::Send(std::size_t MaxUnread)
{
    if (!FSession)
        return;
    // The processor runs its filter on every frame whether or not sound is played.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - FStarted).count();
    const auto frames = static_cast<std::uint32_t>(static_cast<std::uint64_t>(us) * kFrameRate / 1000000);
    FServer.Reply(StatusReportFrame(*FSession, frames), MaxUnread);
}

} // namespace zuv::emu
