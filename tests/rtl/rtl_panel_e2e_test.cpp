// The real panel against the RTL: zuv-rtl-sim --log --capture on COM1 of a private ports
// folder, zuv-filter-demo on a private X server, its dialog answered with keys, a sweep
// started and stopped, Mute and Reset clicked. The design's log must follow the panel (the
// default load, the sweep's loads, mute, reset) and be line for line what zuv-emulator decode
// makes of the bytes the design received. A screenshot goes to the build folder.

#include "tests/support/child_process.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/shell_command.h"
#include "tests/support/tool_run.h"
#include "tests/support/xvfb_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zuv::test::ShellOutput;

// Hang guards only: nothing here asserts on how long anything takes.
constexpr auto kStartGuard = 30s;
constexpr int kSweepLoadsWanted = 40;

std::string FirstLine(const std::string& Text) { return Text.substr(0, Text.find('\n')); }

std::vector<std::string> Lines(const std::string& Text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < Text.size()) {
        const std::size_t end = Text.find('\n', at);
        out.push_back(Text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? Text.size() : end + 1;
    }
    return out;
}

// Reads log lines until one satisfies Wanted; false when the log ends or no line comes within
// the guard. The guard is counted from the last line, not from the call: under load the design
// may still be working through a backlog of sweep loads sent before the click waited for.
template <class F>
bool ReadUntil(zuv::test::ChildProcess& Sim, std::vector<std::string>& Log, F&& Wanted)
{
    for (;;) {
        const auto line = Sim.ReadLine(Clock::now() + kStartGuard);
        if (!line)
            return false;
        Log.push_back(*line);
        if (Wanted(*line))
            return true;
    }
}

bool StartsWith(const std::string& Text, const char* Head) { return Text.rfind(Head, 0) == 0; }

} // namespace

TEST(RtlPanelEndToEnd, TheDesignFollowsThePanelAndLogsAsTheEmulatorDecodes)
{
    for (const char* tool : {"Xvfb", "xdotool", "import"})
        if (!zuv::test::HaveProgram(tool))
            GTEST_SKIP() << tool << " is not installed";
    const zuv::test::XvfbServer server("1024x600x24");
    ASSERT_TRUE(server.Started());
    ASSERT_FALSE(server.Number().empty()) << "Xvfb gave no display";
    const std::string x = server.Display() + " ";

    zuv::test::PortsFolder folder;
    const std::vector<std::string> env = {server.Display(), "XDG_RUNTIME_DIR=" + folder.RuntimeDir(),
                                          "QT_QPA_PLATFORM=xcb", "LC_ALL=C.UTF-8", "QT_SCALE_FACTOR=1"};
    const std::string capture = folder.RuntimeDir() + "/wire.bin";
    zuv::test::ChildProcess sim({.Argv = {ZUV_RTL_SIM_BINARY, "--port", "1", "--log", "--capture", capture},
                                 .SetEnv = env, .PipeStdout = true, .PipeStderr = true});
    ASSERT_TRUE(sim.Started());
    const auto named = sim.ReadErrLine(Clock::now() + kStartGuard);
    ASSERT_TRUE(named.has_value()) << "zuv-rtl-sim named no port";
    EXPECT_NE(named->find("processor on COM1 (/dev/pts/"), std::string::npos) << *named;
    folder.PinMissing(2, 9);

    zuv::test::ChildProcess panel({.Argv = {ZUV_PANEL_BINARY}, .SetEnv = env});
    ASSERT_TRUE(panel.Started());
    const auto dialog = ShellOutput(x + "timeout 30 xdotool search --sync --onlyvisible --name '^Select COM Port$' | head -1");
    ASSERT_TRUE(dialog && !dialog->empty()) << "no port dialog";
    // COM1 is preselected: Tab reaches OK, Return presses it.
    ASSERT_TRUE(ShellOutput(x + "xdotool windowfocus --sync " + FirstLine(*dialog) + " key --delay 50 Tab Return"));
    const auto main = ShellOutput(x + "timeout 30 xdotool search --sync --onlyvisible --name '^ZUV Filter Demo' | head -1");
    ASSERT_TRUE(main && !main->empty()) << "no main window";
    const std::string window = FirstLine(*main);

    // Start-up: both codecs set up, the reset block, then the default filter in slot 0.
    std::vector<std::string> log;
    ASSERT_TRUE(ReadUntil(sim, log, [](const std::string& l) {
        return l.find("; slot 0 = 184962 369924 184962 30676321 -14638953") != std::string::npos;
    })) << "the default load did not reach the design";
    EXPECT_TRUE(StartsWith(log.at(0), "codec ")) << log.at(0);
    EXPECT_TRUE(StartsWith(log.at(1), "codec ")) << log.at(1);
    EXPECT_NE(log.at(2).find("; reset"), std::string::npos) << log.at(2);

    // "Move It !" (181, 8, 75 x 25 in the panel): the sweep's loads reach slot 0.
    ASSERT_TRUE(ShellOutput(x + "xdotool mousemove --window " + window + " 218 20 click 1"));
    int loads = 0;
    ASSERT_TRUE(ReadUntil(sim, log, [&](const std::string& l) {
        return l.find("; slot 0 = ") != std::string::npos && ++loads == kSweepLoadsWanted;
    })) << "only " << loads << " sweep loads reached the design";
    ShellOutput(x + "import -window root " ZUV_SHOT_DIR "/rtl-panel-sweep.png");
    // Stop, Mute (89, 8), Reset (8, 8).
    ASSERT_TRUE(ShellOutput(x + "xdotool mousemove --window " + window + " 218 20 click 1"));
    ASSERT_TRUE(ShellOutput(x + "xdotool mousemove --window " + window + " 126 20 click 1"));
    ASSERT_TRUE(ReadUntil(sim, log, [](const std::string& l) { return l == "frame F1 02 00 01 => mute on"; }))
        << "the mute did not reach the design";
    ASSERT_TRUE(ShellOutput(x + "xdotool mousemove --window " + window + " 45 20 click 1"));
    ASSERT_TRUE(ReadUntil(sim, log, [](const std::string& l) { return l.find("; reset") != std::string::npos; }))
        << "the reset did not reach the design";
    ASSERT_TRUE(ReadUntil(sim, log, [](const std::string& l) { return l.find("; slot 0 = ") != std::string::npos; }))
        << "no load after the reset";

    panel.Terminate();
    EXPECT_EQ(zuv::test::ChildProcess::ExitCode(sim.Terminate()), 0);
    // Whatever came after the last line read (nothing, the panel sends nothing more) is read too.
    while (const auto line = sim.ReadLine(Clock::now() + 1s))
        log.push_back(*line);

    const zuv::test::TToolResult decoded = zuv::test::RunTool(ZUV_EMULATOR_BINARY, {"decode", capture});
    ASSERT_EQ(decoded.ExitStatus, 0) << decoded.Err;
    EXPECT_EQ(log, Lines(decoded.Out));
    for (const std::string& l : log)
        EXPECT_FALSE(StartsWith(l, "malformed")) << l;
}
