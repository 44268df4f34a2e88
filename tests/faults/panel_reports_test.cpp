// The panel against far ends that answer: the real emulator, which sends its status reports
// back 4 times a second, and a far end of the test's own between the panel and the emulator
// that floods the panel with status reports as fast as the line takes them. The panel drains
// and drops what comes back: every load of a sweep reaches the processor, in order, one load a
// timer tick, and what it reads leaves its memory flat.

#include "app/filter_demo.h"
#include "emulator/core/emulator_session.h"
#include "emulator/core/status_frame.h"
#include "serial/serial_ops.h"
#include "tests/faults/emulator_process.h"
#include "tests/faults/fault_support.h"
#include "tests/faults/recording_controls.h"
#include "tests/support/pty_fixture.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace zuv::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kSweepLoads = 150;
constexpr std::uint64_t kFloodRead = 256 * 1024; // what the panel must have drained of a flood
constexpr long kRssGrowthLimitKiB = 16 * 1024;

// Forwards what the panel writes to the emulator's port (and drops what the emulator sends),
// and writes status reports to the panel whenever its line takes them.
class ReportFlood {
public:
    ReportFlood(int PanelMaster, const std::string& EmulatorLink) : FPanel(PanelMaster)
    {
        FEmulator = ::open(EmulatorLink.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (FEmulator < 0)
            throw std::runtime_error("cannot open " + EmulatorLink + ": " + std::strerror(errno));
        termios t{};
        ::tcgetattr(FEmulator, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(FEmulator, TCSANOW, &t);
        emu::EmulatorSession session;
        for (int i = 0; i < 20; ++i)
            FReports += emu::StatusReportFrame(session, static_cast<std::uint32_t>(i));
        FThread = std::thread([this] { Run(); });
    }
    ~ReportFlood()
    {
        FStop = true;
        FThread.join();
        ::close(FEmulator);
    }
    ReportFlood(const ReportFlood&) = delete;
    ReportFlood& operator=(const ReportFlood&) = delete;

private:
    void Run()
    {
        char buf[4096];
        std::size_t at = 0;
        while (!FStop) {
            std::array<pollfd, 2> p{{{FPanel, POLLIN | POLLOUT, 0}, {FEmulator, POLLIN, 0}}};
            if (::poll(p.data(), p.size(), 20) <= 0)
                continue;
            if (p[0].revents & POLLIN) {
                const ssize_t n = ::read(FPanel, buf, sizeof buf);
                for (ssize_t done = 0; n > 0 && done < n && !FStop;) {
                    const ssize_t w = ::write(FEmulator, buf + done, static_cast<std::size_t>(n - done));
                    if (w > 0) {
                        done += w;
                    } else {
                        pollfd o{FEmulator, POLLOUT, 0};
                        ::poll(&o, 1, 50);
                    }
                }
            }
            if (p[0].revents & POLLOUT) {
                const ssize_t n = ::write(FPanel, FReports.data() + at, FReports.size() - at);
                if (n > 0)
                    at = (at + static_cast<std::size_t>(n)) % FReports.size();
            }
            if (p[1].revents & POLLIN)
                (void)::read(FEmulator, buf, sizeof buf);
        }
    }

    int FPanel;
    int FEmulator = -1;
    ByteString FReports;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

class PanelAgainstReports : public ::testing::TestWithParam<bool> {};

TEST_P(PanelAgainstReports, ASweepLosesNoLoadAndKeepsItsRate)
{
    const bool flood = GetParam();
    PortsFolder folder;
    EmulatorProcess emulator({"--headless", "--log", "--port", "1"}, folder.RuntimeDir());
    ASSERT_EQ(emulator.WaitForPort(), 1) << emulator.Stderr();
    Pty line; // the panel's side of the flooding far end
    folder.Pin(2, line.SlavePath());
    folder.PinMissing(3, 9);
    folder.InstallInProcess();
    std::unique_ptr<ReportFlood> far;
    if (flood)
        far = std::make_unique<ReportFlood>(line.MasterFd(), folder.Path() + "/COM1");

    std::atomic<std::uint64_t> read{0};
    SerialOps ops = CurrentSerialOps();
    ops.Read = [inner = ops.Read, &read](int Fd, char* Buffer, std::size_t Size) {
        const long n = inner(Fd, Buffer, Size);
        if (n > 0)
            read += static_cast<std::uint64_t>(n);
        return n;
    };
    TSerialCounts counts;
    ScopedSerialOps seam(ops);
    ScopedSerialOps counting(CountingSerialOps(counts));
    TRecordingControls controls;
    TfrmMain frm(controls);
    long ticks = 0;
    QObject::connect(&frm.tmMain(), &QTimer::timeout, &frm.tmMain(), [&] { ++ticks; });
    frm.FormCreate(true, flood ? 2 : 1);
    ASSERT_TRUE(frm.Link()->Port().IsOpen());
    ASSERT_TRUE(emulator.WaitForLines(11)) << emulator.Stderr();

    const long rssBefore = VmRssKiB();
    const std::size_t before = controls.Loads().size();
    frm.btMoveClick();
    const long ticksAtStart = ticks;
    // Enough loads, and (against the flood) enough of it drained, whatever the machine's pace.
    ASSERT_TRUE(RunEventsUntil([&] {
        return controls.Loads().size() >= before + kSweepLoads && (!flood || read >= kFloodRead);
    }, 60s)) << "loads " << controls.Loads().size() - before << ", bytes read " << read;
    frm.btMoveClick();
    const long sweepTicks = ticks - ticksAtStart;
    const std::vector<TLoadSetting> loads(controls.Loads().begin() + static_cast<std::ptrdiff_t>(before), controls.Loads().end());

    // One load a tick of the sweep: the panel's rate, every write whole.
    EXPECT_EQ(static_cast<long>(loads.size()), sweepTicks);
    EXPECT_EQ(counts.FailedWrites, 0);
    EXPECT_EQ(counts.ShortWrites, 0);
    // Every load reached the processor, in order.
    ASSERT_TRUE(emulator.WaitForLines(11 + 2 * loads.size())) << emulator.Stderr();
    const std::vector<std::string> lines = emulator.LinesWhenQuiet();
    ASSERT_EQ(lines.size(), 11 + 2 * loads.size());
    for (std::size_t i = 0; i < loads.size(); ++i)
        EXPECT_EQ(SlotLoad(lines[11 + 2 * i + 1]), CoeffsFor(loads[i])) << "load " << i;
    // What came back was read (and dropped): the emulator's own reports, or the flood.
    EXPECT_GT(read.load(), flood ? kFloodRead : 156u);
    EXPECT_LT(VmRssKiB() - rssBefore, kRssGrowthLimitKiB);
    std::printf("%s: %zu loads in %ld ticks, %llu bytes read back and dropped\n", flood ? "flood" : "emulator",
                loads.size(), sweepTicks, static_cast<unsigned long long>(read.load()));
    far.reset();
    EXPECT_EQ(emulator.Stop(), 0) << emulator.Stderr();
}

INSTANTIATE_TEST_SUITE_P(FarEnds, PanelAgainstReports, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "flooding_reports" : "reporting_emulator"); });

} // namespace
} // namespace zuv::test
