// A board that comes back: the panel's controller on the real zuv-emulator's COM1, the
// emulator killed and started again on the same number. The panel opens the port again by
// itself and sends the start-up anew, then the setting and mute state it holds now; a device
// of another kind under the same number is left alone.

#include "app/filter_demo.h"
#include "tests/faults/emulator_process.h"
#include "tests/faults/fault_support.h"
#include "tests/faults/recording_controls.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/start_up_lines.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zuv::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kStartUpLines = 2 + 1 + 4 * 2; // codec streams, reset, four loads of two frames
const std::vector<std::string> kEmulatorArgs{"--headless", "--log", "--port", "1"};
const std::string kPlain = "ZUV Filter Demo";
const std::string kLost = "ZUV Filter Demo (COM1 lost)";

class PanelAndReturningEmulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.PinMissing(2, 9);
        emulator = std::make_unique<EmulatorProcess>(kEmulatorArgs, folder.RuntimeDir());
        ASSERT_EQ(emulator->WaitForPort(), 1) << emulator->Stderr();
        folder.InstallInProcess();
        frm.FOnCaptionChange = [this] { captions.push_back(frm.WindowCaption()); };
        frm.FormCreate(true, 1);
        ASSERT_EQ(frm.WindowCaption(), kPlain);
        ASSERT_TRUE(emulator->WaitForLines(kStartUpLines)) << emulator->Stderr();
    }

    // Kills the emulator (no clean-up: its entry stays behind, stale) and waits until the
    // panel has noticed.
    void KillEmulator()
    {
        emulator->Signal(SIGKILL);
        emulator->Stop();
        ASSERT_TRUE(RunEventsUntil([&] { return frm.WindowCaption() == kLost; })) << frm.WindowCaption();
    }

    void StartEmulatorAgain()
    {
        emulator = std::make_unique<EmulatorProcess>(kEmulatorArgs, folder.RuntimeDir());
        ASSERT_EQ(emulator->WaitForPort(), 1) << emulator->Stderr();
    }

    PortsFolder folder;
    std::unique_ptr<EmulatorProcess> emulator;
    TRecordingControls controls;
    TfrmMain frm{controls};
    std::vector<std::string> captions;
};

TEST_F(PanelAndReturningEmulator, AReturnGetsTheWholeStartUpThenTheSettingAndMuteOfNow)
{
    KillEmulator();
    // While lost, the controls act as ever.
    controls.SetPosition(TSlider::tbCutoff, 500);
    controls.Check(TResponseButton::rbHP);
    frm.btMuteClick();
    EXPECT_EQ(controls.Caption(TValueLabel::lbCut), "70.0");
    EXPECT_EQ(controls.Caption(TToggleButton::btMute), "Unmute");
    EXPECT_EQ(frm.WindowCaption(), kLost);

    StartEmulatorAgain();
    ASSERT_TRUE(RunEventsUntil([&] { return frm.WindowCaption() == kPlain; })) << frm.WindowCaption();
    EXPECT_EQ(captions, (std::vector<std::string>{kLost, kPlain}));

    ASSERT_TRUE(emulator->WaitForLines(6)) << emulator->Stderr();
    const std::vector<std::string> lines = emulator->LinesWhenQuiet();
    ASSERT_EQ(lines.size(), 6u) << emulator->Stderr(); // codecs, reset, one load, the mute
    EXPECT_EQ(lines[0], kCodec0);
    EXPECT_EQ(lines[1], kCodec1);
    EXPECT_EQ(lines[2], kReset);
    EXPECT_EQ(lines[3].rfind("frame F1 00 20 00 ", 0), 0u) << lines[3];
    EXPECT_EQ(SlotLoad(lines[4]), CoeffsFor({500, -20, TResponseButton::rbHP})) << lines[4];
    EXPECT_EQ(lines[5], "frame F1 02 00 01 => mute on");
}

TEST_F(PanelAndReturningEmulator, ASweepGoesOnThroughTheLossAndAfterTheReturn)
{
    frm.btMoveClick();
    ASSERT_TRUE(RunEventsUntil([&] { return controls.Position(TSlider::tbCutoff) != 400; }));
    KillEmulator();
    const std::size_t loadsWhileLost = controls.Loads().size();
    ASSERT_TRUE(RunEventsUntil([&] { return controls.Loads().size() > loadsWhileLost + 3; }));

    StartEmulatorAgain();
    ASSERT_TRUE(RunEventsUntil([&] { return frm.WindowCaption() == kPlain; }));
    // The sweep's ticks need the event loop.
    ASSERT_TRUE(RunEventsUntil([&] { return emulator->Lines().size() >= 3 + 2 + 1 + 2 * 5; })) << emulator->Stderr();
    EXPECT_TRUE(frm.Sweeping());
    frm.btMoveClick();
    const std::vector<std::string> lines = emulator->LinesWhenQuiet();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], kCodec0);
    EXPECT_EQ(lines[1], kCodec1);
    EXPECT_EQ(lines[2], kReset);
    EXPECT_EQ(lines[5], "frame F1 02 00 00 => mute off");
    // After the mute state, only the sweep's loads, each a pair of frames.
    ASSERT_EQ((lines.size() - 6) % 2, 0u);
    for (std::size_t i = 6; i < lines.size(); i += 2) {
        EXPECT_EQ(lines[i].rfind("frame F1 00 20 00 ", 0), 0u) << lines[i];
        EXPECT_TRUE(SlotLoad(lines[i + 1])) << lines[i + 1];
    }
}

TEST_F(PanelAndReturningEmulator, AnotherDeviceUnderTheSameNumberIsNotOpened)
{
    KillEmulator();
    // The user pins COM1 by hand to a terminal of their own, the dead emulator's lock file gone.
    Pty other;
    folder.Unpin(1);
    std::remove((folder.Path() + "/COM1.lock").c_str());
    folder.Pin(1, other.SlavePath());
    const TPortReturnWatch* watch = frm.Link()->ReturnWatch();
    ASSERT_NE(watch, nullptr);
    const std::uint64_t looks = watch->Looks();
    ASSERT_TRUE(RunEventsUntil([&] { return watch->Looks() >= looks + 2; }));
    EXPECT_EQ(frm.WindowCaption(), kLost);
    EXPECT_EQ(other.ReadUntilQuiet(50ms, 200ms), ByteString());

    // Gone again, the emulator back: that is the device the panel had.
    folder.Unpin(1);
    StartEmulatorAgain();
    ASSERT_TRUE(RunEventsUntil([&] { return frm.WindowCaption() == kPlain; }));
    ASSERT_TRUE(emulator->WaitForLines(6)) << emulator->Stderr();
    EXPECT_EQ(emulator->Lines()[0], kCodec0);
}

} // namespace
} // namespace zuv::test
