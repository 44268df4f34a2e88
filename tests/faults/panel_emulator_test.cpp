// The panel's controller and the real zuv-emulator on its virtual port: what the processor
// holds after start-up, after a mute press and during a sweep, read from the emulator's log.

#include "app/filter_demo.h"
#include "tests/faults/emulator_process.h"
#include "tests/faults/fault_support.h"
#include "tests/faults/recording_controls.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/start_up_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuv::test {
namespace {

using namespace std::chrono_literals;

// Gives each test a running emulator and a panel whose start-up traffic is already in the log, so
// a test finds its own lines from index kStartUpLines on. Member order matters: frm holds on to
// controls and is destroyed first, and the emulator is killed before folder, whose runtime
// directory it was given, goes away.
class PanelOnEmulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The emulator comes first because FormCreate needs the port number it reports. A failed
        // ASSERT in SetUp keeps the test body from running.
        emulator = std::make_unique<EmulatorProcess>(std::vector<std::string>{"--headless", "--log"}, folder.RuntimeDir());
        const std::optional<int> port = emulator->WaitForPort();
        ASSERT_TRUE(port) << emulator->Stderr();
        folder.InstallInProcess();
        frm.FormCreate(true, *port);
        ASSERT_TRUE(frm.Link()->Port().IsOpen());
        // Without this wait, late start-up lines could mix with those a test causes.
        ASSERT_TRUE(emulator->WaitForLines(kStartUpLines)) << emulator->Stderr();
    }

    // Codec streams, reset, four loads of two frames.
    static constexpr std::size_t kStartUpLines = 2 + 1 + 4 * 2;

    PortsFolder folder;
    std::unique_ptr<EmulatorProcess> emulator;
    TRecordingControls controls;
    TfrmMain frm{controls};
};

TEST_F(PanelOnEmulator, StartUpSetsUpBothCodecsResetsAndLoadsTheDefaultLowPassUnmuted)
{
    const std::vector<std::string> expected = {kCodec0,        kCodec1,        kReset,          kDefaultCoeffs,
                                               kDefaultCommit, kDefaultCoeffs, kDefaultCommit,  kDefaultCoeffs,
                                               kDefaultCommit, kDefaultCoeffs, kDefaultCommit};
    EXPECT_EQ(emulator->LinesWhenQuiet(), expected); // nothing else, so no mute either
}

TEST_F(PanelOnEmulator, MutePressesMuteAndUnmute)
{
    frm.btMuteClick();
    // Waiting between the presses shows that the first one alone produced a line.
    ASSERT_TRUE(emulator->WaitForLines(kStartUpLines + 1));
    frm.btMuteClick();
    ASSERT_TRUE(emulator->WaitForLines(kStartUpLines + 2));
    // Reading once the log is quiet lets the size check catch surplus lines as well, not just
    // missing ones.
    const std::vector<std::string> lines = emulator->LinesWhenQuiet();
    ASSERT_EQ(lines.size(), kStartUpLines + 2);
    EXPECT_EQ(lines[kStartUpLines], "frame F1 02 00 01 => mute on");
    EXPECT_EQ(lines[kStartUpLines + 1], "frame F1 02 00 00 => mute off");
}

TEST_F(PanelOnEmulator, DuringASweepSlotZeroFollowsEveryLoad)
{
    constexpr std::size_t kSweepLoads = 60;
    // The start-up loads are recorded too, so the sweep's own begin at this index.
    const std::size_t before = controls.Loads().size();
    frm.btMoveClick();
    // Loads come from timer ticks on this thread, so the event loop has to run; a plain sleep
    // would see none.
    ASSERT_TRUE(RunEventsUntil([&] { return controls.Loads().size() >= before + kSweepLoads; }));
    // Ends the sweep before the loads are copied, so that the copy and the log can match exactly.
    // The sweep may have gone past kSweepLoads, hence the later sums use loads.size().
    frm.btMoveClick();
    const std::vector<TLoadSetting> loads(controls.Loads().begin() + static_cast<std::ptrdiff_t>(before), controls.Loads().end());
    // For 60 loads this is 11 + 120 = 131 lines.
    ASSERT_TRUE(emulator->WaitForLines(kStartUpLines + 2 * loads.size())) << emulator->Stderr();
    const std::vector<std::string> lines = emulator->LinesWhenQuiet();
    ASSERT_EQ(lines.size(), kStartUpLines + 2 * loads.size());

    // The first ticks after start-up move the slider from 400 to 496, 493, 490, 487.
    ASSERT_GE(loads.size(), 4u);
    EXPECT_EQ(loads[0].Cutoff, 496);
    EXPECT_EQ(loads[1].Cutoff, 493);
    EXPECT_EQ(loads[2].Cutoff, 490);
    EXPECT_EQ(loads[3].Cutoff, 487);
    for (std::size_t i = 0; i < loads.size(); ++i) {
        const std::string& coeffs = lines[kStartUpLines + 2 * i];
        const std::string& commit = lines[kStartUpLines + 2 * i + 1];
        EXPECT_EQ(coeffs.rfind("frame F1 00 20 00 ", 0), 0u) << coeffs;
        EXPECT_NE(coeffs.find("=> write 2000 x5: "), std::string::npos) << coeffs;
        // SlotLoad reads the five values behind the slot mark and gives nullopt for a line of
        // another shape. Comparing at the same index also proves the order of the loads.
        EXPECT_EQ(SlotLoad(commit), CoeffsFor(loads[i])) << "load " << i << " at position " << loads[i].Cutoff << ": " << commit;
    }
}

} // namespace
} // namespace zuv::test
