#include "emulator/live/live_run.h"

#include "emulator/live/port_server_qt.h"

#include "cli/last_resort.h"
#include "common/quoting.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace zuv::emu {

namespace {

// The descriptors a run with the window opens once its signals are taken (measured under X11:
// the toolkit's, the port's and the outputs'); with fewer the toolkit fails in lines of its
// own, at start or later.
constexpr std::size_t kWindowDescriptors = 12;

} // namespace

LiveRun::LiveRun(LiveOptions Opt, int& Argc, char** Argv) : FOpt(std::move(Opt)), FArgc(Argc), FArgv(Argv) {}

LiveRun::~LiveRun() = default;

int LiveRun::Run()
{
    if (const std::optional<int> early = SetUp())
        return *early;
    WireObservers();
    return FinishOutputs(RunEventLoop());
}

// The ending signals first (before any thread), then the application, then the capture file,
// then the port: the port is never offered before the capture is open, and a run that cannot
// have its port leaves an earlier capture as it was. The application comes before anything is
// published because its event loop cannot do without a descriptor of its own (the toolkit
// aborts when there is none to be had), so that one is looked for first. Returns the exit
// status of a run that ends here.
std::optional<int> LiveRun::SetUp()
{
    std::string error;
    FSignals = EndingSignals::Take(error);
    if (!FSignals)
        return Fail(error);
    FWindowWanted = WindowWanted(FOpt);
    if (FWindowWanted) {
        if (const std::string problem = WindowProblem(); !problem.empty())
            return Fail(problem);
    }
    if (FWindowWanted) {
        if (const std::size_t spare = cli::SpareDescriptors(); spare < kWindowDescriptors)
            return Fail("too many open files: the window needs " + std::to_string(kWindowDescriptors) +
                        " free descriptors, " + std::to_string(spare) + " are left (ulimit -n)");
    } else if (const int spare = ::eventfd(0, EFD_CLOEXEC); spare >= 0) {
        ::close(spare);
    } else {
        return Fail(std::string("cannot start the event loop: ") + std::strerror(errno));
    }
    FApp = MakeLiveApplication(FWindowWanted, FArgc, FArgv);
    PortServer::Options server{"zuv-emulator", FOpt.port, FOpt.capture, FOpt.capture ? Quoted(*FOpt.capture) : "", FOpt.log};
    int status = kExitOk;
    FServer = PortServer::Open(std::move(server), *FSignals, status);
    if (!FServer)
        return status;
    return std::nullopt;
}

// The session reports to the log, the window and the sound, each present when asked for (and,
// for the window and the sound, when the build has them).
void LiveRun::WireObservers()
{
    if (UnitLog* log = FServer->Log())
        FObservers.Add(log);
    if (FWindowWanted) {
        const VirtualPort& port = FServer->Port();
        FWindow = ShowLiveWindow("COM" + std::to_string(port.Number()) + " (" + port.SlavePath() + ")");
        FObservers.Add(FWindow.get());
    }
    // The sound is there in every run, playing from the start with --play; the window can
    // switch it on and off.
    FSound = MakeLiveSound(FOpt);
    FObservers.Add(FSound.get());
    std::string problem;
    if (FOpt.play && !FSound->Play(problem))
        std::fprintf(stderr, "zuv-emulator: %s; going on without sound\n", problem.c_str());
    if (FWindow) {
        FWindow->ShowSound(FSound->Playing(), FSound->Output(), problem);
        FWindow->FOnSoundSwitch = [this](bool On) { SwitchSound(On); };
    }
    FReports = std::make_unique<ReportSender>(*FServer);
    FObservers.Add(FReports.get());
    FSession = std::make_unique<EmulatorSession>(&FObservers);
    FReports->Start(*FSession);
}

void LiveRun::SwitchSound(bool On)
{
    std::string problem;
    if (On)
        FSound->Play(problem);
    else
        FSound->Stop();
    FWindow->ShowSound(FSound->Playing(), FSound->Output(), problem);
}

void LiveRun::ShowCounters()
{
    if (FWindow)
        FWindow->ShowCounters(FSession->Counters());
}

// Until the window closes or an ending signal comes. Returns the loop's exit status.
int LiveRun::RunEventLoop()
{
    ShowCounters();
    PortServerQt serving(*FServer, *this);
    FServer->Announce();
    return FApp->exec() == 0 ? kExitOk : kExitFailure;
}

void LiveRun::Received(ByteView Bytes)
{
    FSession->Feed(Bytes);
}

void LiveRun::AfterReads()
{
    ShowCounters();
}

void LiveRun::AddWaits(PortWait& Wait, Clock::time_point Now)
{
    (void)Now;
    FReports->AddWaits(Wait);
}

void LiveRun::Work(Clock::time_point Now)
{
    FReports->Work(Now);
}

// A unit still open is reported cut short, as decode reports it at the end of the session's
// capture.
void LiveRun::Finish()
{
    FSession->Finish();
}

int LiveRun::FinishOutputs(int Status)
{
    FReports->Stop();
    return FServer->Finish(*this, Status);
}

} // namespace zuv::emu
