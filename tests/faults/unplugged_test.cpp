// A USB-serial adapter pulled out while the panel holds it open, simulated on a pseudo-terminal:
// the far end closes and the device's entry goes away. The panel keeps running, its sends are
// dropped, and nothing spins: the calls through the serial seam stay bounded by the timers'
// ticks and the CPU time stays small.

#include "app/filter_demo.h"
#include "app/plain_controls.h"
#include "serial/serial_ops.h"
#include "tests/faults/fault_support.h"
#include "tests/support/pty_fixture.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <iostream>
#include <sys/stat.h>

namespace zuv::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kAfterPull = 3s;        // how long the panel runs without its device
constexpr double kCpuSecondsLimit = 1; // a spinning loop would use about all of the 3 s
constexpr long kWritesPerTickLimit = 6; // one filter load, its six writes

class Unplugged : public ::testing::TestWithParam<bool> {};

TEST_P(Unplugged, PanelGoesOnDroppingSendsWithoutSpinning)
{
    const bool sweeping = GetParam();
    PortsFolder folder;
    Pty line;
    folder.Pin(1, line.SlavePath());
    folder.InstallInProcess();
    TSerialCounts counts;
    ScopedSerialOps seam(CountingSerialOps(counts));
    TPlainControls controls;
    TfrmMain frm(controls);
    long ticks = 0; // of both timers: the sweep's (running only while sweeping) and the port's poll
    QObject::connect(&frm.tmMain(), &QTimer::timeout, &frm.tmMain(), [&] { ++ticks; });
    frm.FormCreate(true, 1);
    QObject::connect(&frm.Link()->Port().Timer(), &QTimer::timeout, &frm.tmMain(), [&] { ++ticks; });
    ASSERT_EQ(line.Read(1358).size(), 1358u);
    if (sweeping) {
        frm.btMoveClick();
        ASSERT_TRUE(RunEventsUntil([&] { return controls.Position(TSlider::tbCutoff) != 400; }));
        ASSERT_FALSE(line.Read(40).empty());
    }

    const std::string device = line.SlavePath();
    line.CloseMaster();
    folder.Unpin(1);
    struct stat st {};
    EXPECT_NE(::stat(device.c_str(), &st), 0) << device << " is still there";

    const TSerialCounts before = counts;
    const long ticksBefore = ticks;
    const int positionBefore = controls.Position(TSlider::tbCutoff);
    const double cpuBefore = ThreadCpuSeconds();
    RunEventsFor(kAfterPull);
    frm.btMuteClick();
    controls.Check(TResponseButton::rbHP);
    frm.btResetClick();
    const double cpu = ThreadCpuSeconds() - cpuBefore;
    const long ticksRun = ticks - ticksBefore;
    const long writes = counts.Writes - before.Writes;

    EXPECT_GT(ticksRun, 0);
    EXPECT_EQ(controls.Caption(TToggleButton::btMute), "Unmute");
    EXPECT_EQ(controls.Checked(), TResponseButton::rbHP);
    EXPECT_EQ(counts.Reads, before.Reads) << "read from a device that has gone";
    EXPECT_LE(counts.WaitingQueries - before.WaitingQueries, ticksRun + 10);
    EXPECT_LE(writes, kWritesPerTickLimit * (ticksRun + 3));
    EXPECT_EQ(counts.FailedWrites - before.FailedWrites, writes) << "a write to the gone device succeeded";
    EXPECT_GT(writes, 0) << "the sends after the pull were not attempted";
    if (sweeping) {
        EXPECT_NE(controls.Position(TSlider::tbCutoff), positionBefore) << "the sweep stopped";
    }
    EXPECT_LT(cpu, kCpuSecondsLimit);
    std::cout << (sweeping ? "sweeping" : "idle") << " after the pull: " << ticksRun << " ticks, " << writes
              << " writes (all failed), " << counts.WaitingQueries - before.WaitingQueries << " queries, "
              << cpu << " s CPU in " << std::chrono::duration<double>(kAfterPull).count() << " s\n";
}

INSTANTIATE_TEST_SUITE_P(Panel, Unplugged, ::testing::Bool(),
                         [](const auto& Info) { return std::string(Info.param ? "Sweeping" : "Idle"); });

} // namespace
} // namespace zuv::test
