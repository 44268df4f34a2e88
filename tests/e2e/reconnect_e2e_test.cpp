// The board comes back, as a user meets it: zuv-filter-demo on a private X server with the
// headless zuv-emulator on COM1 (COM2..COM9 pinned to nothing). The emulator is killed, the
// caption says the port is lost, "High Pass" and "Mute" are clicked, and the emulator is
// started again on COM1: the panel sends the start-up anew and then what it holds now, and its
// caption is plain again. Screenshots of the window in the three states go to the build folder.

#include "tests/support/child_process.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/shell_command.h"
#include "tests/support/start_up_lines.h"
#include "tests/support/xvfb_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zuv::test::ShellOutput;

constexpr auto kGuard = 20s; // a hang guard only
constexpr std::size_t kStartUpLines = 2 + 1 + 4 * 2;

std::string FirstLine(const std::string& Text) { return Text.substr(0, Text.find('\n')); }

// The next Count lines of the emulator's log (fewer when the guard passes).
std::vector<std::string> ReadLines(zuv::test::ChildProcess& Emulator, std::size_t Count)
{
    std::vector<std::string> lines;
    const auto deadline = Clock::now() + kGuard;
    while (lines.size() < Count)
        if (const auto line = Emulator.ReadLine(deadline))
            lines.push_back(*line);
        else
            break;
    return lines;
}

} // namespace

TEST(ReconnectEndToEnd, KilledAndRestartedEmulatorGetsTheStartUpAndTheSettingOfNow)
{
    for (const char* tool : {"Xvfb", "xdotool", "import"})
        if (!zuv::test::HaveProgram(tool))
            GTEST_SKIP() << tool << " is not installed";

    const zuv::test::XvfbServer server("640x480x24");
    ASSERT_TRUE(server.Started());
    ASSERT_FALSE(server.Number().empty()) << "Xvfb gave no display";
    const std::string x = server.Display() + " ";

    zuv::test::PortsFolder folder;
    folder.PinMissing(2, 9);
    const std::vector<std::string> env = {server.Display(), "XDG_RUNTIME_DIR=" + folder.RuntimeDir(),
                                          "QT_QPA_PLATFORM=xcb", "LC_ALL=C.UTF-8", "QT_SCALE_FACTOR=1"};
    const zuv::test::TChildSetup emulatorSetup{.Argv = {ZUV_EMULATOR_BINARY, "--headless", "--port", "1", "--log"},
                                               .SetEnv = env, .PipeStdout = true, .PipeStderr = true};
    auto emulator = std::make_unique<zuv::test::ChildProcess>(emulatorSetup);
    ASSERT_TRUE(emulator->Started());
    ASSERT_TRUE(emulator->ReadErrLine(Clock::now() + kGuard).has_value()) << "the emulator named no port";

    zuv::test::ChildProcess panel({.Argv = {ZUV_PANEL_BINARY}, .SetEnv = env});
    ASSERT_TRUE(panel.Started());
    const auto dialogId = ShellOutput(x + "timeout 30 xdotool search --sync --onlyvisible --name '^Select COM Port$' | head -1");
    ASSERT_TRUE(dialogId && !dialogId->empty()) << "no port dialog";
    ASSERT_TRUE(ShellOutput(x + "xdotool windowfocus --sync " + FirstLine(*dialogId) + " key --delay 50 Tab Return"));
    const auto panelId = ShellOutput(x + "timeout 30 xdotool search --sync --onlyvisible --name '^ZUV Filter Demo$' | head -1");
    ASSERT_TRUE(panelId && !panelId->empty()) << "no main window";
    const std::string window = FirstLine(*panelId);
    ASSERT_EQ(ReadLines(*emulator, kStartUpLines).size(), kStartUpLines);
    std::this_thread::sleep_for(300ms); // let it paint before the picture
    ShellOutput(x + "import -window " + window + " " ZUV_SHOT_DIR "/reconnect-1-connected.png");

    // The board goes: killed, it leaves its entry behind, stale.
    emulator->Signal(SIGKILL);
    emulator.reset();
    ASSERT_TRUE(ShellOutput(x + "timeout 30 xdotool search --sync --onlyvisible --name '^ZUV Filter Demo [(]COM1 lost[)]$'"))
        << "the caption does not say the port is lost";
    // "High Pass" (160, 114) and "Mute" (89, 8, 75 x 25) while it is gone.
    ASSERT_TRUE(ShellOutput(x + "xdotool mousemove --window " + window + " 175 122 click 1"));
    ASSERT_TRUE(ShellOutput(x + "xdotool mousemove --window " + window + " 126 20 click 1"));
    std::this_thread::sleep_for(300ms);
    ShellOutput(x + "import -window " + window + " " ZUV_SHOT_DIR "/reconnect-2-lost.png");

    // The board comes back on the same number.
    emulator = std::make_unique<zuv::test::ChildProcess>(emulatorSetup);
    ASSERT_TRUE(emulator->Started());
    ASSERT_TRUE(emulator->ReadErrLine(Clock::now() + kGuard).has_value()) << "the emulator named no port";
    const std::vector<std::string> lines = ReadLines(*emulator, 6);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], zuv::test::kCodec0);
    EXPECT_EQ(lines[1], zuv::test::kCodec1);
    EXPECT_EQ(lines[2], zuv::test::kReset);
    EXPECT_EQ(lines[3].rfind("frame F1 00 20 00 ", 0), 0u) << lines[3];
    EXPECT_NE(lines[3], zuv::test::kDefaultCoeffs) << "the default low pass, not the high pass of now";
    EXPECT_NE(lines[4].find("; slot 0 = "), std::string::npos) << lines[4];
    EXPECT_EQ(lines[5], "frame F1 02 00 01 => mute on");
    ASSERT_TRUE(ShellOutput(x + "timeout 30 xdotool search --sync --onlyvisible --name '^ZUV Filter Demo$'"))
        << "the caption is not plain again";
    std::this_thread::sleep_for(300ms);
    ShellOutput(x + "import -window " + window + " " ZUV_SHOT_DIR "/reconnect-3-back.png");
    EXPECT_TRUE(panel.Running());
}
