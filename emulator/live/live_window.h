#pragma once
// The window as an option of the build: window_option.cpp when the build has the emulator's
// window (the zuv_emulator_gui target), no_window_option.cpp otherwise, which runs every live
// form headless. Nothing else in the live program knows which one it got.

#include "emulator/cli/command_line.h"
#include "emulator/core/emulator_session.h"

#include <QCoreApplication>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zuv::emu {

// The window, fed like any other observer of the session, plus the counters.
class LiveWindow : public EmulatorSession::Observer {
public:
    using Counters = std::vector<std::pair<std::string, std::uint64_t>>;
    virtual void ShowCounters(const Counters& Values) = 0;
    // Whether sound plays and on which output; Problem: why it could not start (one line), or
    // empty.
    virtual void ShowSound(bool Playing, const std::string& Output, const std::string& Problem) = 0;
    // Called when the user switches the sound on (true) or off in the window.
    std::function<void(bool On)> FOnSoundSwitch;
};

// Whether Opt gets a window in this build.
bool WindowWanted(const LiveOptions& Opt);

// Why a wanted window cannot be shown (one line), or empty when it can.
std::string WindowProblem();

// The application object: one that can show a window when Window is true.
std::unique_ptr<QCoreApplication> MakeLiveApplication(bool Window, int& Argc, char** Argv);

// Shows the window for the port named PortText ("COM1 (/dev/pts/7)"). Returns nullptr in a
// build without a window.
std::unique_ptr<LiveWindow> ShowLiveWindow(const std::string& PortText);

} // namespace zuv::emu
