// A build without the emulator's window: every live form runs headless.

#include "emulator/live/live_window.h"

namespace zuv::emu {

bool WindowWanted(const LiveOptions& Opt)
{
    (void)Opt;
    return false;
}

std::string WindowProblem()
{
    return {};
}

std::unique_ptr<QCoreApplication> MakeLiveApplication(bool Window, int& Argc, char** Argv)
{
    (void)Window;
    return std::make_unique<QCoreApplication>(Argc, Argv);
}

std::unique_ptr<LiveWindow> ShowLiveWindow(const std::string& PortText)
{
    (void)PortText;
    return nullptr;
}

} // namespace zuv::emu
