// zuv-emulator-live and zuv-emulator-headless: the live forms of zuv-emulator (window or
// --headless), started by zuv-emulator in its own process with the same arguments; the
// headless one is built without the window and the sound. Run alone each behaves the same.

#include "cli/last_resort.h"
#include "emulator/cli/command_line.h"
#include "emulator/live/live_run.h"

#include <optional>
#include <sys/prctl.h>

namespace {

int Main(int argc, char** argv)
{
    // Seen by ps and top under the name the user typed, as before the hand-over.
    ::prctl(PR_SET_NAME, "zuv-emulator", 0, 0, 0);
    const std::optional<zuv::emu::Command> cmd = zuv::emu::ParseCommandLine(argc, argv);
    if (!cmd)
        return zuv::emu::kExitUsage;
    if (const std::optional<int> rc = zuv::emu::AnswerTextForm(*cmd))
        return *rc;
    if (cmd->form != zuv::emu::Form::Live)
        return zuv::emu::Usage("decode and render are forms of zuv-emulator, not of its live program");
    zuv::cli::ToolkitTrapGivesUp();
    zuv::emu::LiveRun run(cmd->live, argc, argv);
    return run.Run();
}

} // namespace

// Whatever the run throws ends it in one line and status 1, once its objects are gone.
int main(int argc, char** argv)
{
    return zuv::cli::RunToTheEnd("zuv-emulator", [&] { return Main(argc, argv); });
}
