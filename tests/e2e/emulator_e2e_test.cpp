// The demo as a newcomer runs it: zuv-emulator's window and zuv-filter-demo on a private X
// server, the emulator's port the only one that opens (COM1; COM2..COM9 pinned to nothing).
// The panel's dialog is answered with keys, "Move It !" is clicked, and the emulator's --log
// shows slot 0 following the sweep. A screenshot of both windows goes to the build folder.

#include "tests/support/child_process.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/shell_command.h"
#include "tests/support/xvfb_server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zuv::test::ShellOutput;

// Hang guards only: nothing here asserts on how long anything takes.
constexpr auto kStartGuard = 20s;
constexpr auto kSweepGuard = 30s;
constexpr int kSweepLoadsWanted = 30;
constexpr int kDistinctSlotsWanted = 10;
constexpr int kColoursWanted = 50; // a blank or single-colour screen has one or two

std::string FirstLine(const std::string& Text) { return Text.substr(0, Text.find('\n')); }

// The published default setting: low pass, note 80, resonance 0.2.
constexpr const char* kDefaultSlot = "184962 369924 184962 30676321 -14638953";
constexpr const char* kSlotMark = "; slot 0 = ";

} // namespace

TEST(EmulatorEndToEnd, WindowFollowsTheSweep)
{
    for (const char* tool : {"Xvfb", "xdotool", "import", "identify"})
        if (!zuv::test::HaveProgram(tool))
            GTEST_SKIP() << tool << " is not installed";

    // A private X server, wide enough for both windows side by side; it names its display
    // through a pipe, so no number is guessed.
    const zuv::test::XvfbServer server("1400x680x24");
    ASSERT_TRUE(server.Started());
    ASSERT_FALSE(server.Number().empty()) << "Xvfb gave no display";
    const std::string display = server.Display();
    const std::string x = display + " ";

    // The emulator first, on COM1 of an empty private folder; the rest pinned to nothing
    // before the panel looks, so the emulator's port is the only one it can open.
    zuv::test::PortsFolder folder;
    const std::vector<std::string> env = {display, "XDG_RUNTIME_DIR=" + folder.RuntimeDir(), "QT_QPA_PLATFORM=xcb",
                                          "LC_ALL=C.UTF-8", "QT_SCALE_FACTOR=1"};
    zuv::test::ChildProcess emulator({.Argv = {ZUV_EMULATOR_BINARY, "--port", "1", "--log"}, .SetEnv = env, .PipeStdout = true, .PipeStderr = true});
    ASSERT_TRUE(emulator.Started());
    const auto named = emulator.ReadErrLine(Clock::now() + kStartGuard);
    ASSERT_TRUE(named.has_value()) << "the emulator named no port";
    EXPECT_NE(named->find("processor on COM1 (/dev/pts/"), std::string::npos) << *named;
    const std::string link = folder.Path() + "/COM1";
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    folder.PinMissing(2, 9);

    const auto emuId = ShellOutput(x + "timeout 30 xdotool search --sync --onlyvisible --name '^ZUV emulator - COM1' | head -1");
    ASSERT_TRUE(emuId && !emuId->empty()) << "no emulator window";
    const std::string emuWindow = FirstLine(*emuId);

    zuv::test::ChildProcess panel({.Argv = {ZUV_PANEL_BINARY}, .SetEnv = env});
    ASSERT_TRUE(panel.Started());
    const auto dialogId = ShellOutput(x + "timeout 30 xdotool search --sync --onlyvisible --name '^Select COM Port$' | head -1");
    ASSERT_TRUE(dialogId && !dialogId->empty()) << "no port dialog";
    // COM1 is preselected: Tab reaches OK, Return presses it.
    ASSERT_TRUE(ShellOutput(x + "xdotool windowfocus --sync " + FirstLine(*dialogId) + " key --delay 50 Tab Return"));
    const auto panelId = ShellOutput(x + "timeout 30 xdotool search --sync --onlyvisible --name '^ZUV Filter Demo$' | head -1");
    ASSERT_TRUE(panelId && !panelId->empty()) << "no main window";
    const std::string panelWindow = FirstLine(*panelId);
    // No window manager places windows: put the panel beside the emulator's window.
    ShellOutput(x + "xdotool windowmove " + panelWindow + " 1115 30");

    // Start-up: the panel loads the default filter; wait for its first commit to slot 0.
    const auto startDeadline = Clock::now() + kStartGuard;
    bool sawDefault = false;
    std::vector<std::string> malformed;
    while (!sawDefault) {
        const auto line = emulator.ReadLine(startDeadline);
        ASSERT_TRUE(line.has_value()) << "no default load reached the emulator";
        if (line->rfind("malformed", 0) == 0)
            malformed.push_back(*line);
        const std::size_t at = line->find(kSlotMark);
        sawDefault = at != std::string::npos && line->substr(at + std::strlen(kSlotMark)) == kDefaultSlot;
    }

    // "Move It !" (181, 8, 75 x 25 in the panel): the sweep's loads reach slot 0.
    ASSERT_TRUE(ShellOutput(x + "xdotool mousemove --window " + panelWindow + " 218 20 click 1"));
    const auto sweepDeadline = Clock::now() + kSweepGuard;
    std::set<std::string> slots;
    int loads = 0;
    while (loads < kSweepLoadsWanted) {
        const auto line = emulator.ReadLine(sweepDeadline);
        ASSERT_TRUE(line.has_value()) << "only " << loads << " loads during the sweep";
        if (line->rfind("malformed", 0) == 0)
            malformed.push_back(*line);
        const std::size_t at = line->find(kSlotMark);
        if (at == std::string::npos)
            continue;
        EXPECT_EQ(line->rfind("frame F1 00 20 20 00 05 00 00 => write 2020 x1: 00000500", 0), 0u) << *line;
        slots.insert(line->substr(at + std::strlen(kSlotMark)));
        ++loads;
    }
    EXPECT_GE(static_cast<int>(slots.size()), kDistinctSlotsWanted) << "slot 0 did not follow the sweep";
    EXPECT_TRUE(malformed.empty()) << malformed.front();

    // Let both windows catch up with the sweep, then the picture of the whole screen.
    std::this_thread::sleep_for(500ms);
    const std::string shot = ZUV_SHOT_DIR "/emulator-sweep.png";
    std::remove(shot.c_str());
    ASSERT_TRUE(ShellOutput(x + "import -window root " + shot));
    ShellOutput(x + "import -window " + emuWindow + " " ZUV_SHOT_DIR "/emulator-window.png");
    const auto colours = ShellOutput("identify -format '%k' " + shot);
    ASSERT_TRUE(colours.has_value()) << "unreadable screenshot";
    EXPECT_GE(std::stoi(*colours), kColoursWanted) << "the screenshot looks blank";

    EXPECT_TRUE(panel.Running());
    EXPECT_TRUE(emulator.Running());
    // Ended by SIGTERM, the emulator removes its link and lock.
    panel.Terminate();
    const int status = emulator.Terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "COM1 left behind";
    EXPECT_NE(::lstat((link + ".lock").c_str(), &st), 0) << "COM1.lock left behind";
}

// On a small screen at twice the scale (1280 x 800 pixels, so 640 x 400 at the scale the
// window lays itself out in) the window opens inside the screen, whatever size it would take
// on a larger one.
TEST(EmulatorEndToEnd, WindowOpensInsideASmallScaledScreen)
{
    for (const char* tool : {"Xvfb", "xdotool", "import"})
        if (!zuv::test::HaveProgram(tool))
            GTEST_SKIP() << tool << " is not installed";
    const zuv::test::XvfbServer server("1280x800x24");
    ASSERT_TRUE(server.Started());
    ASSERT_FALSE(server.Number().empty()) << "Xvfb gave no display";
    const std::string x = server.Display() + " ";
    zuv::test::PortsFolder folder;
    zuv::test::ChildProcess emulator({.Argv = {ZUV_EMULATOR_BINARY, "--port", "1"},
                                      .SetEnv = {server.Display(), "XDG_RUNTIME_DIR=" + folder.RuntimeDir(),
                                                 "QT_QPA_PLATFORM=xcb", "LC_ALL=C.UTF-8", "QT_SCALE_FACTOR=2"},
                                      .PipeStderr = true});
    ASSERT_TRUE(emulator.Started());
    ASSERT_TRUE(emulator.ReadErrLine(Clock::now() + kStartGuard).has_value()) << "the emulator named no port";
    const auto id = ShellOutput(x + "timeout 30 xdotool search --sync --onlyvisible --name '^ZUV emulator - COM1' | head -1");
    ASSERT_TRUE(id && !id->empty()) << "no emulator window";
    const std::string window = FirstLine(*id);
    // xdotool's shell form of the geometry: WINDOW=, X=, Y=, WIDTH=, HEIGHT=, SCREEN= lines.
    const auto shape = ShellOutput(x + "xdotool getwindowgeometry --shell " + window);
    ASSERT_TRUE(shape.has_value());
    auto field = [&](const std::string& name) {
        const std::size_t at = shape->find("\n" + name + "=");
        return at == std::string::npos ? -1 : std::atoi(shape->c_str() + at + name.size() + 2);
    };
    const int left = field("X"), top = field("Y"), width = field("WIDTH"), height = field("HEIGHT");
    ASSERT_GT(width, 0) << *shape;
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(left + width, 1280) << *shape;
    EXPECT_LE(top + height, 800) << *shape;
    std::this_thread::sleep_for(500ms);
    ShellOutput(x + "import -window root " ZUV_SHOT_DIR "/emulator-scaled-small-screen.png");
}

namespace {

// Whether the process has a thread of that name (the player names its thread), from /proc.
bool HasThread(pid_t Pid, const std::string& Name)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(Pid) + "/task", ec)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == Name)
            return true;
    }
    return false;
}

bool WaitFor(const std::function<bool()>& Done)
{
    const auto deadline = Clock::now() + kStartGuard; // a hang guard only
    while (!Done() && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    return Done();
}

} // namespace

// The window's sound switch starts and stops the sound: ticked, the player's thread plays the
// filter on the output named (ALSA's null output here, which takes anything); cleared, it ends.
TEST(EmulatorEndToEnd, SoundSwitchStartsAndStopsTheSound)
{
    for (const char* tool : {"Xvfb", "xdotool", "import"})
        if (!zuv::test::HaveProgram(tool))
            GTEST_SKIP() << tool << " is not installed";
    const zuv::test::XvfbServer server("1280x720x24");
    ASSERT_TRUE(server.Started());
    ASSERT_FALSE(server.Number().empty()) << "Xvfb gave no display";
    const std::string x = server.Display() + " ";
    zuv::test::PortsFolder folder;
    zuv::test::ChildProcess emulator({.Argv = {ZUV_EMULATOR_BINARY, "--port", "1", "--audio-device", "null"},
                                      .SetEnv = {server.Display(), "XDG_RUNTIME_DIR=" + folder.RuntimeDir(),
                                                 "QT_QPA_PLATFORM=xcb", "LC_ALL=C.UTF-8", "QT_SCALE_FACTOR=1"},
                                      .PipeStderr = true});
    ASSERT_TRUE(emulator.Started());
    ASSERT_TRUE(emulator.ReadErrLine(Clock::now() + kStartGuard).has_value()) << "the emulator named no port";
    const auto id = ShellOutput(x + "timeout 30 xdotool search --sync --onlyvisible --name '^ZUV emulator - COM1' | head -1");
    ASSERT_TRUE(id && !id->empty()) << "no emulator window";
    const std::string window = FirstLine(*id);
    EXPECT_FALSE(HasThread(emulator.Pid(), "zuv-sound")) << "sound before the tick";

    // The switch's key, Alt+S, as a user would press it.
    auto click = [&] { return ShellOutput(x + "xdotool windowfocus --sync " + window + " key alt+s").has_value(); };
    ASSERT_TRUE(click());
    EXPECT_TRUE(WaitFor([&] { return HasThread(emulator.Pid(), "zuv-sound"); })) << "no sound thread after the tick";
    ShellOutput(x + "import -window " + window + " " ZUV_SHOT_DIR "/emulator-sound-on.png");
    ASSERT_TRUE(click());
    EXPECT_TRUE(WaitFor([&] { return !HasThread(emulator.Pid(), "zuv-sound"); })) << "the sound thread goes on";
    EXPECT_TRUE(emulator.Running());
}
