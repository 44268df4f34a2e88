// The whole panel as a user meets it: zuv-filter-demo on a private X server, COM1 a
// pseudo-terminal of the test, COM2..COM9 reserved. The dialog is answered with keys, the
// start-up bytes are checked on the pseudo-terminal, "Move It !" is clicked and the sweep's
// filter loads arrive. Screenshots of the dialog and the window go to the build folder.

#include "serial/byte_string.h"
#include "tests/support/pty_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using zuv::ByteString;
using zuv::Bytes;
using zuv::test::Hex;

// A child process, ended (SIGTERM, then SIGKILL) and reaped when the object goes.
class Child {
public:
    Child(const std::vector<std::string>& Argv, const std::vector<std::string>& ExtraEnv,
          std::optional<int> KeepFd = std::nullopt)
    {
        std::vector<std::string> Env;
        for (char** e = environ; *e; ++e)
            Env.emplace_back(*e);
        for (const std::string& Extra : ExtraEnv) {
            const std::string Key = Extra.substr(0, Extra.find('=') + 1);
            std::erase_if(Env, [&](const std::string& s) { return s.rfind(Key, 0) == 0; });
            Env.push_back(Extra);
        }
        std::vector<char*> A, E;
        for (const std::string& s : Argv)
            A.push_back(const_cast<char*>(s.c_str()));
        A.push_back(nullptr);
        for (const std::string& s : Env)
            E.push_back(const_cast<char*>(s.c_str()));
        E.push_back(nullptr);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        if (KeepFd)
            posix_spawn_file_actions_adddup2(&Actions, *KeepFd, 3);
        if (posix_spawnp(&FPid, A[0], &Actions, nullptr, A.data(), E.data()) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&Actions);
    }
    ~Child()
    {
        if (FPid <= 0)
            return;
        ::kill(FPid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(FPid, nullptr, WNOHANG) == FPid)
                return;
            std::this_thread::sleep_for(10ms);
        }
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return FPid > 0; }
    bool Running() const { return FPid > 0 && ::waitpid(FPid, nullptr, WNOHANG) == 0; }

private:
    pid_t FPid = -1;
};

// Runs a command to its end; its standard output, or nullopt when it failed.
std::optional<std::string> Shell(const std::string& Command)
{
    FILE* Pipe = ::popen(Command.c_str(), "r");
    if (!Pipe)
        return std::nullopt;
    std::string Out;
    char Buf[256];
    while (std::size_t n = std::fread(Buf, 1, sizeof Buf, Pipe))
        Out.append(Buf, n);
    const int Status = ::pclose(Pipe);
    if (Status != 0)
        return std::nullopt;
    return Out;
}

bool Have(const char* Tool)
{
    return Shell(std::string("command -v ") + Tool + " >/dev/null 2>&1").has_value();
}

// The published start-up loads: low pass, note 80, resonance 0.2, slot 0.
ByteString LongWord(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return Bytes({static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                  static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)});
}

// The frame that starts the loaded coefficients in slot 0.
ByteString SlotFrame()
{
    return Bytes({0x1B, 0x00, 0xF1, 0x00, 0x20, 0x20, 0x00, 0x05, 0x00, 0x00, 0x1B, 0x01});
}

ByteString DefaultLoad()
{
    ByteString Load = Bytes({0x1B, 0x00, 0xF1, 0x00, 0x20, 0x00});
    for (std::int32_t c : {184962, 369924, 184962, 30676321, -14638953})
        Load += LongWord(c);
    Load += Bytes({0x1B, 0x01});
    Load += SlotFrame();
    return Load;
}

} // namespace

TEST(PanelEndToEnd, DialogByKeysStartUpBytesAndSweep)
{
    for (const char* Tool : {"Xvfb", "xdotool", "import"})
        if (!Have(Tool))
            GTEST_SKIP() << Tool << " is not installed";

    // A private X server; it tells its display number through a pipe.
    int Fds[2];
    ASSERT_EQ(::pipe(Fds), 0);
    Child Server({"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"}, {}, Fds[1]);
    ::close(Fds[1]);
    ASSERT_TRUE(Server.Started());
    std::string Number;
    pollfd P{Fds[0], POLLIN, 0};
    while (::poll(&P, 1, 20000) > 0) {
        char c;
        if (::read(Fds[0], &c, 1) != 1 || c == '\n')
            break;
        Number += c;
    }
    ::close(Fds[0]);
    ASSERT_FALSE(Number.empty()) << "Xvfb gave no display";
    const std::string Display = ":" + Number;
    const std::string X = "DISPLAY=" + Display + " ";

    zuv::test::PortsFolder Folder;
    zuv::test::Pty Com1;
    Folder.Pin(1, Com1.SlavePath());
    for (int n = 2; n <= 9; ++n)
        Folder.Pin(n, Folder.Path() + "/reserved" + std::to_string(n));

    Child Panel({ZUV_PANEL_BINARY},
                {"DISPLAY=" + Display, "XDG_RUNTIME_DIR=" + Folder.RuntimeDir(), "QT_QPA_PLATFORM=xcb",
                 "LC_ALL=C.UTF-8", "QT_SCALE_FACTOR=1"});
    ASSERT_TRUE(Panel.Started());

    // The dialog comes alone; nothing is sent while it is open.
    const auto DialogId = Shell(X + "timeout 30 xdotool search --sync --onlyvisible --name '^Select COM Port$' | head -1");
    ASSERT_TRUE(DialogId && !DialogId->empty()) << "no port dialog";
    const std::string Dialog = DialogId->substr(0, DialogId->find('\n'));
    EXPECT_FALSE(Shell(X + "xdotool search --onlyvisible --name '^ZUV Filter Demo$'").has_value());
    std::this_thread::sleep_for(500ms); // let it paint before the picture
    Shell(X + "import -window " + Dialog + " " ZUV_SHOT_DIR "/screenshot-dialog.png");
    Shell(X + "import -window root " ZUV_SHOT_DIR "/screenshot-dialog-screen.png");
    EXPECT_EQ(Com1.ReadUntilQuiet(200ms, 1s), ByteString());

    // COM1 is preset and the baud box locked: Tab reaches OK, Enter presses it.
    ASSERT_TRUE(Shell(X + "xdotool windowfocus --sync " + Dialog + " key --delay 50 Tab Return"));

    const ByteString StartUp = Com1.Read(1358, 10s);
    ASSERT_EQ(StartUp.size(), 1358u) << Hex(StartUp);
    EXPECT_EQ(StartUp.substr(0, 7), Bytes({0x1B, 0x80, 0x88, 0x88, 0x88, 0x88, 0x89}));
    EXPECT_EQ(StartUp.substr(582, 3), Bytes({0x8B, 0x8F, 0x04}));
    EXPECT_EQ(StartUp.substr(585, 7), Bytes({0x1B, 0x80, 0x84, 0x84, 0x84, 0x84, 0x85}));
    EXPECT_EQ(StartUp.substr(1167, 3), Bytes({0x87, 0x8F, 0x04}));
    const ByteString Reset = Bytes({0x1B, 0x00, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x08, 0x11, 0x10,
                                    0x00, 0x10, 0x22, 0x10, 0x00, 0x18, 0x33, 0x10, 0x00, 0x00, 0x00, 0x01, 0x1B, 0x01});
    EXPECT_EQ(Hex(StartUp.substr(1170, 28)), Hex(Reset));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Hex(StartUp.substr(1198 + 40 * i, 40)), Hex(DefaultLoad())) << "load " << i + 1;
    EXPECT_EQ(Com1.ReadUntilQuiet(200ms, 1s), ByteString()); // nothing more until the user acts

    const auto WindowId = Shell(X + "timeout 30 xdotool search --sync --onlyvisible --name '^ZUV Filter Demo$' | head -1");
    ASSERT_TRUE(WindowId && !WindowId->empty()) << "no main window";
    const std::string Window = WindowId->substr(0, WindowId->find('\n'));
    EXPECT_FALSE(Shell(X + "xdotool search --onlyvisible --name '^Select COM Port$'").has_value());
    std::this_thread::sleep_for(500ms);
    Shell(X + "import -window " + Window + " " ZUV_SHOT_DIR "/screenshot-window.png");
    Shell(X + "import -window root " ZUV_SHOT_DIR "/screenshot-window-screen.png");

    // "Move It !" (181, 8, 75 x 25): the sweep starts and filter loads arrive.
    ASSERT_TRUE(Shell(X + "xdotool mousemove --window " + Window + " 218 20 click 1"));
    const ByteString Sweep = Com1.Read(400, 10s);
    ASSERT_GE(Sweep.size(), 40u) << "no filter loads after Move It !";
    EXPECT_EQ(Sweep.substr(0, 6), Bytes({0x1B, 0x00, 0xF1, 0x00, 0x20, 0x00}));
    EXPECT_NE(Sweep.find(SlotFrame()), ByteString::npos);
    EXPECT_NE(Sweep.substr(0, 40), DefaultLoad()); // the cutoff has moved
    std::this_thread::sleep_for(300ms);
    Shell(X + "import -window " + Window + " " ZUV_SHOT_DIR "/screenshot-window-sweeping.png");
    EXPECT_TRUE(Panel.Running());
}
