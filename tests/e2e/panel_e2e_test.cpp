// The whole panel as a user meets it: zuv-filter-demo on a private X server, COM1 a
// pseudo-terminal of the test, COM2..COM9 reserved. The dialog is answered with keys, the
// start-up bytes are checked on the pseudo-terminal, "Move It !" is clicked and the sweep's
// filter loads arrive. Screenshots of the dialog and the window go to the build folder.

#include "common/byte_string.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/shell_command.h"
#include "tests/support/wire_bytes.h"
#include "tests/support/xvfb_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zuv::ByteString;
using zuv::Bytes;
using zuv::test::Hex;
using zuv::test::ShellOutput;

// The frame that starts the loaded coefficients in slot 0.
ByteString SlotFrame()
{
    return Bytes({0x1B, 0x00, 0xF1, 0x00, 0x20, 0x20, 0x00, 0x05, 0x00, 0x00, 0x1B, 0x01});
}

// The published start-up load: low pass, note 80, resonance 0.2, slot 0.
ByteString DefaultLoad()
{
    return zuv::test::DefaultLowPassWire();
}

} // namespace

TEST(PanelEndToEnd, DialogByKeysStartUpBytesAndSweep)
{
    for (const char* Tool : {"Xvfb", "xdotool", "import", "xprop"})
        if (!zuv::test::HaveProgram(Tool))
            GTEST_SKIP() << Tool << " is not installed";

    // A private X server; it tells its display number through a pipe.
    const zuv::test::XvfbServer Server("800x600x24");
    ASSERT_TRUE(Server.Started());
    ASSERT_FALSE(Server.Number().empty()) << "Xvfb gave no display";
    const std::string Display = ":" + Server.Number();
    const std::string X = "DISPLAY=" + Display + " ";

    zuv::test::PortsFolder Folder;
    zuv::test::Pty Com1;
    Folder.Pin(1, Com1.SlavePath());
    for (int n = 2; n <= 9; ++n)
        Folder.Pin(n, Folder.Path() + "/reserved" + std::to_string(n));

    // The panel's icon in an icon theme of the test's own, as an installation puts it.
    const std::string Icons = Folder.RuntimeDir() + "/share/icons/hicolor/48x48/apps";
    ASSERT_TRUE(ShellOutput("mkdir -p " + Icons + " && cp " ZUV_ICON_48 " " + Icons + "/"));

    zuv::test::ChildProcess Panel({.Argv = {ZUV_PANEL_BINARY},
                        .SetEnv = {"DISPLAY=" + Display, "XDG_RUNTIME_DIR=" + Folder.RuntimeDir(), "QT_QPA_PLATFORM=xcb",
                                   "LC_ALL=C.UTF-8", "QT_SCALE_FACTOR=1",
                                   "XDG_DATA_DIRS=" + Folder.RuntimeDir() + "/share:/usr/share"}});
    ASSERT_TRUE(Panel.Started());
    // The window manager is handed the icon for each window, the dialog's as it shows.
    const auto HasIcon = [&X](const std::string& Id) {
        return ShellOutput(X + "timeout 10 sh -c 'until xprop -id " + Id +
                           " _NET_WM_ICON | grep -q \"Icon (48 x 48)\"; do sleep 0.05; done'")
            .has_value();
    };

    // The dialog comes alone; nothing is sent while it is open.
    const auto DialogId = ShellOutput(X + "timeout 30 xdotool search --sync --onlyvisible --name '^Select COM Port$' | head -1");
    ASSERT_TRUE(DialogId && !DialogId->empty()) << "no port dialog";
    const std::string Dialog = DialogId->substr(0, DialogId->find('\n'));
    EXPECT_FALSE(ShellOutput(X + "xdotool search --onlyvisible --name '^ZUV Filter Demo$'").has_value());
    EXPECT_TRUE(HasIcon(Dialog)) << "the dialog carries no icon";
    std::this_thread::sleep_for(500ms); // let it paint before the picture
    ShellOutput(X + "import -window " + Dialog + " " ZUV_SHOT_DIR "/screenshot-dialog.png");
    ShellOutput(X + "import -window root " ZUV_SHOT_DIR "/screenshot-dialog-screen.png");
    EXPECT_EQ(Com1.ReadUntilQuiet(200ms, 1s), ByteString());

    // COM1 is preset and the baud box locked: Tab reaches OK, Enter presses it.
    ASSERT_TRUE(ShellOutput(X + "xdotool windowfocus --sync " + Dialog + " key --delay 50 Tab Return"));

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

    const auto WindowId = ShellOutput(X + "timeout 30 xdotool search --sync --onlyvisible --name '^ZUV Filter Demo$' | head -1");
    ASSERT_TRUE(WindowId && !WindowId->empty()) << "no main window";
    const std::string Window = WindowId->substr(0, WindowId->find('\n'));
    EXPECT_FALSE(ShellOutput(X + "xdotool search --onlyvisible --name '^Select COM Port$'").has_value());
    EXPECT_TRUE(HasIcon(Window)) << "the main window carries no icon";
    std::this_thread::sleep_for(500ms);
    ShellOutput(X + "import -window " + Window + " " ZUV_SHOT_DIR "/screenshot-window.png");
    ShellOutput(X + "import -window root " ZUV_SHOT_DIR "/screenshot-window-screen.png");

    // "Move It !" (181, 8, 75 x 25): the sweep starts and filter loads arrive.
    ASSERT_TRUE(ShellOutput(X + "xdotool mousemove --window " + Window + " 218 20 click 1"));
    const ByteString Sweep = Com1.Read(400, 10s);
    ASSERT_GE(Sweep.size(), 40u) << "no filter loads after Move It !";
    EXPECT_EQ(Sweep.substr(0, 6), Bytes({0x1B, 0x00, 0xF1, 0x00, 0x20, 0x00}));
    EXPECT_NE(Sweep.find(SlotFrame()), ByteString::npos);
    EXPECT_NE(Sweep.substr(0, 40), DefaultLoad()); // the cutoff has moved
    std::this_thread::sleep_for(300ms);
    ShellOutput(X + "import -window " + Window + " " ZUV_SHOT_DIR "/screenshot-window-sweeping.png");
    EXPECT_TRUE(Panel.Running());
}
