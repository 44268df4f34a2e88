#include "emulator/live/live_run.h"

#include "emulator/live/port_pump.h"

#include "cli/last_resort.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace zuv::emu {

namespace {

// How long the outputs may take to write what they hold once the run ends; a reader that is
// not taking it by then loses it, so that the emulator always ends soon after a signal.
constexpr std::chrono::milliseconds kFinishTime{500};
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
    if (FOpt.capture) {
        CaptureFile::OpenStatus status = CaptureFile::OpenStatus::Refused;
        FCapture = CaptureFile::Open(*FOpt.capture, Quoted(*FOpt.capture), "zuv-emulator", *FSignals, status);
        if (status == CaptureFile::OpenStatus::Ended)
            return kExitOk;
        if (!FCapture)
            return kExitUsage;
    }
    FPort = VirtualPort::Open(FOpt.port, error);
    if (!FPort)
        return Fail(error);
    if (FCapture && !FCapture->Start())
        return kExitUsage;
    return std::nullopt;
}

// The session reports to the log, the window and the sound, each present when asked for (and,
// for the window and the sound, when the build has them).
void LiveRun::WireObservers()
{
    if (FOpt.log) {
        FLog = std::make_unique<UnitLog>("zuv-emulator");
        FObservers.Add(FLog.get());
    }
    if (FWindowWanted) {
        FWindow = ShowLiveWindow("COM" + std::to_string(FPort->Number()) + " (" + FPort->SlavePath() + ")");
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
    FReports = std::make_unique<ReportSender>(*FPort);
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

// Until the window closes or an ending signal comes. Returns the loop's exit status.
int LiveRun::RunEventLoop()
{
    auto showCounters = [this] {
        if (FWindow)
            FWindow->ShowCounters(FSession->Counters());
    };
    showCounters();
    PortPump pump(
        *FPort,
        [this](ByteView Data) {
            if (FCapture)
                FCapture->Write(Data);
            FSession->Feed(Data);
        },
        showCounters);
    QSocketNotifier signalWatch(FSignals->Fd(), QSocketNotifier::Read);
    QObject::connect(&signalWatch, &QSocketNotifier::activated, [this] {
        if (FSignals->Arrived())
            QCoreApplication::quit();
    });

    std::fprintf(stderr, "zuv-emulator: processor on COM%d (%s)\n", FPort->Number(), FPort->SlavePath().c_str());
    return FApp->exec() == 0 ? kExitOk : kExitFailure;
}

// The port goes first, so that a panel never finds it while the outputs finish. A unit still
// open is reported cut short, as decode reports it at the end of the session's capture.
int LiveRun::FinishOutputs(int Status)
{
    FReports->Stop();
    FPort.reset();
    FSession->Finish();
    if (FLog)
        FLog->BeginFinish();
    if (FCapture)
        FCapture->BeginFinish();
    const auto deadline = std::chrono::steady_clock::now() + kFinishTime;
    const bool logWhole = !FLog || FLog->Finish(deadline);
    const bool captureWhole = !FCapture || FCapture->Finish(deadline);
    return logWhole && captureWhole ? Status : kExitFailure;
}

} // namespace zuv::emu
