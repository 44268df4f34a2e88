#pragma once
// One run of the live emulator (window or --headless), from the command line's options to the
// exit status, in four steps: set up (signals, application, capture file, port), wire the
// observers (log, window, sound) to the session, run the event loop until the window closes or
// an ending signal comes, and finish the outputs within a bounded time. The port is served by
// the far ends' one server (emulator/core/port_server.h) in Qt's event loop; the run is its
// back-end: the bytes go to the session, the window's counters follow each batch of reads, and
// the status reports go back.

#include "emulator/cli/command_line.h"
#include "emulator/core/emulator_session.h"
#include "emulator/core/ending_signals.h"
#include "emulator/core/port_server.h"
#include "emulator/core/report_sender.h"
#include "emulator/live/live_sound.h"
#include "emulator/live/live_window.h"
#include "emulator/live/observer_fan_out.h"

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <string>

namespace zuv::emu {

class LiveRun : private PortBackend {
public:
    // Argc and Argv go to the application object (they must outlive the run).
    LiveRun(LiveOptions Opt, int& Argc, char** Argv);
    ~LiveRun();
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    // Runs the emulator to its end. Returns the exit status: kExitOk after a window close or an
    // ending signal with every output whole, kExitFailure when something failed (said on
    // standard error in one line each), kExitUsage when the capture file cannot be used.
    int Run();

private:
    std::optional<int> SetUp();
    void WireObservers();
    int RunEventLoop();
    int FinishOutputs(int Status);
    // Sound on or off as the user asks in the window, and the window told how it went.
    void SwitchSound(bool On);
    void ShowCounters();

    // The port server's back-end.
    void Received(ByteView Bytes) override;
    void AfterReads() override;
    void AddWaits(PortWait& Wait, Clock::time_point Now) override;
    void Work(Clock::time_point Now) override;
    void Finish() override;

    LiveOptions FOpt;
    int& FArgc;
    char** FArgv;
    bool FWindowWanted = false;
    // In the order they are made; destroyed the other way round.
    std::optional<EndingSignals> FSignals;
    std::unique_ptr<QCoreApplication> FApp;
    std::unique_ptr<PortServer> FServer;
    std::unique_ptr<LiveWindow> FWindow;
    std::unique_ptr<LiveSound> FSound;
    std::unique_ptr<ReportSender> FReports;
    ObserverFanOut FObservers;
    std::unique_ptr<EmulatorSession> FSession;
};

} // namespace zuv::emu
