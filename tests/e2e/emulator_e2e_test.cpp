// The demo as a newcomer runs it: zuv-emulator's window and zuv-filter-demo on a private X
// server, the emulator's port the only one that opens (COM1; COM2..COM9 pinned to nothing).
// The panel's dialog is answered with keys, "Move It !" is clicked, and the emulator's --log
// shows slot 0 following the sweep. A screenshot of both windows goes to the build folder.

#include "tests/support/pty_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Hang guards only: nothing here asserts on how long anything takes.
constexpr auto kStartGuard = 20s;
constexpr auto kSweepGuard = 30s;
constexpr int kSweepLoadsWanted = 30;
constexpr int kDistinctSlotsWanted = 10;
constexpr int kColoursWanted = 50; // a blank or single-colour screen has one or two

// A child process with optional pipes for its standard output and fd 3; ended (SIGTERM,
// then SIGKILL) and reaped when the object goes, or earlier by Stop.
class Process {
public:
    Process(const std::vector<std::string>& Argv, const std::vector<std::string>& ExtraEnv, bool PipeStdout,
            std::optional<int> Fd3 = std::nullopt)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        for (const std::string& extra : ExtraEnv) {
            const std::string key = extra.substr(0, extra.find('=') + 1);
            std::erase_if(env, [&](const std::string& s) { return s.rfind(key, 0) == 0; });
            env.push_back(extra);
        }
        std::vector<char*> a, e;
        for (const std::string& s : Argv)
            a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (const std::string& s : env)
            e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        int out[2] = {-1, -1};
        if (PipeStdout && ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (PipeStdout)
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (Fd3)
            posix_spawn_file_actions_adddup2(&actions, *Fd3, 3);
        if (posix_spawnp(&FPid, a[0], &actions, nullptr, a.data(), e.data()) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (PipeStdout) {
            ::close(out[1]);
            FOut = out[0];
        }
    }
    ~Process()
    {
        Stop();
        if (FOut >= 0)
            ::close(FOut);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return FPid > 0; }
    bool Running() const { return FPid > 0 && !FReaped && ::waitpid(FPid, nullptr, WNOHANG) == 0; }

    // Sends SIGTERM and reaps the process (SIGKILL after a grace period). Returns its wait
    // status, or -1 when it was never started or is already gone.
    int Stop()
    {
        if (FPid <= 0 || FReaped)
            return -1;
        FReaped = true;
        ::kill(FPid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(FPid, &status, WNOHANG) == FPid)
                return status;
            std::this_thread::sleep_for(10ms);
        }
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, &status, 0);
        return status;
    }

    // The next line of standard output, without its newline; nullopt when the output ends or
    // Deadline passes first.
    std::optional<std::string> ReadLine(Clock::time_point Deadline)
    {
        for (;;) {
            const std::size_t nl = FPending.find('\n');
            if (nl != std::string::npos) {
                std::string line = FPending.substr(0, nl);
                FPending.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
            if (FOut < 0 || left.count() <= 0)
                return std::nullopt;
            pollfd p{FOut, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(FOut, buf, sizeof buf);
            if (n <= 0)
                return std::nullopt;
            FPending.append(buf, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t FPid = -1;
    bool FReaped = false;
    int FOut = -1;
    std::string FPending;
};

// Runs a shell command to its end; its standard output, or nullopt when it failed.
std::optional<std::string> Shell(const std::string& Command)
{
    FILE* pipe = ::popen(Command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char buf[256];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    if (::pclose(pipe) != 0)
        return std::nullopt;
    return out;
}

bool Have(const char* Tool) { return Shell(std::string("command -v ") + Tool + " >/dev/null 2>&1").has_value(); }

std::string FirstLine(const std::string& Text) { return Text.substr(0, Text.find('\n')); }

// The published default setting: low pass, note 80, resonance 0.2.
constexpr const char* kDefaultSlot = "184962 369924 184962 30676321 -14638953";
constexpr const char* kSlotMark = "; slot 0 = ";

} // namespace

TEST(EmulatorEndToEnd, WindowFollowsTheSweep)
{
    for (const char* tool : {"Xvfb", "xdotool", "import", "identify"})
        if (!Have(tool))
            GTEST_SKIP() << tool << " is not installed";

    // A private X server, wide enough for both windows side by side; it names its display
    // through a pipe, so no number is guessed.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Process server({"Xvfb", "-displayfd", "3", "-screen", "0", "1400x680x24", "-nolisten", "tcp"}, {}, false, fds[1]);
    ::close(fds[1]);
    ASSERT_TRUE(server.Started());
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 20000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
    const std::string display = "DISPLAY=:" + number;
    const std::string x = display + " ";

    // The emulator first, on COM1 of an empty private folder; the rest pinned to nothing
    // before the panel looks, so the emulator's port is the only one it can open.
    zuv::test::PortsFolder folder;
    const std::vector<std::string> env = {display, "XDG_RUNTIME_DIR=" + folder.RuntimeDir(), "QT_QPA_PLATFORM=xcb",
                                          "LC_ALL=C.UTF-8", "QT_SCALE_FACTOR=1"};
    Process emulator({ZUV_EMULATOR_BINARY, "--port", "1", "--log"}, env, true);
    ASSERT_TRUE(emulator.Started());
    const auto named = emulator.ReadLine(Clock::now() + kStartGuard);
    ASSERT_TRUE(named.has_value()) << "the emulator named no port";
    EXPECT_NE(named->find("processor on COM1 (/dev/pts/"), std::string::npos) << *named;
    const std::string link = folder.Path() + "/COM1";
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    folder.PinMissing(2, 9);

    const auto emuId = Shell(x + "timeout 30 xdotool search --sync --onlyvisible --name '^ZUV emulator - COM1' | head -1");
    ASSERT_TRUE(emuId && !emuId->empty()) << "no emulator window";
    const std::string emuWindow = FirstLine(*emuId);

    Process panel({ZUV_PANEL_BINARY}, env, false);
    ASSERT_TRUE(panel.Started());
    const auto dialogId = Shell(x + "timeout 30 xdotool search --sync --onlyvisible --name '^Select COM Port$' | head -1");
    ASSERT_TRUE(dialogId && !dialogId->empty()) << "no port dialog";
    // COM1 is preselected: Tab reaches OK, Return presses it.
    ASSERT_TRUE(Shell(x + "xdotool windowfocus --sync " + FirstLine(*dialogId) + " key --delay 50 Tab Return"));
    const auto panelId = Shell(x + "timeout 30 xdotool search --sync --onlyvisible --name '^ZUV Filter Demo$' | head -1");
    ASSERT_TRUE(panelId && !panelId->empty()) << "no main window";
    const std::string panelWindow = FirstLine(*panelId);
    // No window manager places windows: put the panel beside the emulator's window.
    Shell(x + "xdotool windowmove " + panelWindow + " 1115 30");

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
    ASSERT_TRUE(Shell(x + "xdotool mousemove --window " + panelWindow + " 218 20 click 1"));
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
    ASSERT_TRUE(Shell(x + "import -window root " + shot));
    Shell(x + "import -window " + emuWindow + " " ZUV_SHOT_DIR "/emulator-window.png");
    const auto colours = Shell("identify -format '%k' " + shot);
    ASSERT_TRUE(colours.has_value()) << "unreadable screenshot";
    EXPECT_GE(std::stoi(*colours), kColoursWanted) << "the screenshot looks blank";

    EXPECT_TRUE(panel.Running());
    EXPECT_TRUE(emulator.Running());
    // Ended by SIGTERM, the emulator removes its link and lock.
    panel.Stop();
    const int status = emulator.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "COM1 left behind";
    EXPECT_NE(::lstat((link + ".lock").c_str(), &st), 0) << "COM1.lock left behind";
}
