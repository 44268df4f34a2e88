#include "emulator/core/port_server.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zuv::emu {

std::unique_ptr<PortServer> PortServer::Open(Options Opt, EndingSignals& Signals, int& Status)
{
    auto server = std::make_unique<PortServer>(std::move(Opt), Signals);
    const Options& opt = server->FOpt;
    if (opt.Capture) {
        CaptureFile::OpenStatus status = CaptureFile::OpenStatus::Refused;
        server->FCapture = CaptureFile::Open(*opt.Capture, opt.CaptureShown, opt.Program, Signals, status);
        if (status == CaptureFile::OpenStatus::Ended) {
            Status = kExitOk;
            return nullptr;
        }
        if (!server->FCapture) {
            Status = kExitUsage;
            return nullptr;
        }
    }
    std::string error;
    server->FPort = VirtualPort::Open(opt.Port, error);
    if (!server->FPort) {
        server->Say(error);
        Status = kExitFailure;
        return nullptr;
    }
    if (server->FCapture && !server->FCapture->Start()) {
        Status = kExitUsage;
        return nullptr;
    }
    // The log's lines are written on a thread of their own: a reader that stops reading costs
    // lines (counted), never the reading of the port.
    if (opt.Log)
        server->FLog = std::make_unique<UnitLog>(opt.Program);
    Status = kExitOk;
    return server;
}

void PortServer::Say(const std::string& Line) const
{
    std::fprintf(stderr, "%s: %s\n", FOpt.Program.c_str(), Line.c_str());
}

void PortServer::Announce() const
{
    Say("processor on COM" + std::to_string(FPort->Number()) + " (" + FPort->SlavePath() + ")");
}

PortWait PortServer::NextWait(PortBackend& Backend)
{
    const Clock::time_point now = Clock::now();
    PortWait wait;
    wait.Watch(FSignals.Fd());
    if (now >= FQuietUntil)
        wait.Watch(FPort->MasterFd());
    else
        wait.WakeBy(FQuietUntil);
    // Word of the terminal's opens and closes says when to look at its exclusive mode; without
    // it, look from time to time.
    if (FPort->OpensFd() >= 0)
        wait.Watch(FPort->OpensFd());
    else
        wait.WakeBy(FNextExclusiveCheck);
    Backend.AddWaits(wait, now);
    return wait;
}

bool PortServer::AfterWait(PortBackend& Backend, const std::vector<pollfd>& Ready)
{
    bool exclusiveWord = false;
    for (const pollfd& p : Ready) {
        if (p.revents == 0)
            continue;
        if (p.fd == FSignals.Fd()) {
            if (FSignals.Arrived())
                return false;
        } else if (p.fd == FPort->MasterFd()) {
            ReadBatch(Backend);
        } else if (p.fd == FPort->OpensFd()) {
            exclusiveWord = true;
        }
    }
    const Clock::time_point now = Clock::now();
    if (FPort->OpensFd() < 0 && now >= FNextExclusiveCheck) {
        exclusiveWord = true;
        FNextExclusiveCheck = now + kExclusiveCheck;
    }
    if (exclusiveWord)
        FPort->ReleaseStaleExclusive();
    Backend.Work(now);
    return true;
}

void PortServer::ReadBatch(PortBackend& Backend)
{
    for (int i = 0; i < kReadsPerWakeup; ++i) {
        const VirtualPort::ReadStatus st = FPort->Read(FChunk);
        if (st == VirtualPort::ReadStatus::Data) {
            if (FCapture)
                FCapture->Write(FChunk);
            FReceived += FChunk.size();
            Backend.Received(FChunk);
            continue;
        }
        if (st == VirtualPort::ReadStatus::Failed && !FReportedFailure) {
            FReportedFailure = true;
            Say("reading " + FPort->SlavePath() + ": " + std::strerror(errno));
        }
        // A hang-up or a failing read: look again a little later instead of spinning.
        if (st != VirtualPort::ReadStatus::Nothing)
            FQuietUntil = Clock::now() + kNoClientRetry;
        break;
    }
    Backend.AfterReads();
}

int PortServer::Serve(PortBackend& Backend)
{
    for (;;) {
        PortWait wait = NextWait(Backend);
        int timeout = -1;
        if (wait.Until) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wait.Until - Clock::now()).count();
            timeout = static_cast<int>(std::max<decltype(left)>(left, 0));
        }
        const int n = ::poll(wait.Fds.data(), static_cast<nfds_t>(wait.Fds.size()), timeout);
        if (n < 0) {
            if (errno != EINTR) {
                Say(std::string("poll failed: ") + std::strerror(errno));
                return kExitFailure;
            }
            for (pollfd& p : wait.Fds)
                p.revents = 0;
        }
        if (!AfterWait(Backend, wait.Fds))
            return kExitOk;
    }
}

int PortServer::Finish(PortBackend& Backend, int Status)
{
    // What the back-end still holds is taken up (and logged) before the end, as a processor
    // would have taken it, for as long as the outputs get to finish at most; what is left then
    // is said. Then the port goes, so that a panel never finds it while the outputs finish.
    if (const std::size_t left = Backend.Drain(Clock::now() + kFinishTime); left > 0)
        Say(std::to_string(left) + " of the " + std::to_string(FReceived) +
            " received bytes were not simulated: the run ended first");
    FPort.reset();
    Backend.Finish();
    if (FLog)
        FLog->BeginFinish();
    if (FCapture)
        FCapture->BeginFinish();
    const Clock::time_point deadline = Clock::now() + kFinishTime;
    const bool logWhole = !FLog || FLog->Finish(deadline);
    const bool captureWhole = !FCapture || FCapture->Finish(deadline);
    return logWhole && captureWhole ? Status : kExitFailure;
}

void PortServer::Reply(ByteView Bytes, std::size_t MaxUnread)
{
    if (FPort)
        FPort->Send(Bytes, MaxUnread);
}

} // namespace zuv::emu
