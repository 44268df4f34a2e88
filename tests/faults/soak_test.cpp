// A bounded soak: the panel sweeping into the real emulator through a far end of the test's
// own that floods bytes back all the time and, for a while, stops reading. The panel must go
// on (its writes fail, its timer keeps ticking), recover when the far end reads again, keep
// its memory flat, and never put wrong coefficients into slot 0.

#include "app/filter_demo.h"
#include "serial/serial_ops.h"
#include "tests/faults/emulator_process.h"
#include "tests/faults/fault_support.h"
#include "tests/faults/recording_controls.h"
#include "tests/support/pty_fixture.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <poll.h>
#include <random>
#include <set>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace zuv::test {
namespace {

using namespace std::chrono_literals;

// The far end between the panel and the emulator: forwards what the panel writes to the
// emulator's port while reading, and floods the panel with random bytes while flooding.
class FarEnd {
public:
    FarEnd(int PanelMaster, const std::string& EmulatorLink)
        : FPanel(PanelMaster)
    {
        FEmulator = ::open(EmulatorLink.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (FEmulator < 0)
            throw std::runtime_error("cannot open " + EmulatorLink + ": " + std::strerror(errno));
        termios t{};
        ::tcgetattr(FEmulator, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(FEmulator, TCSANOW, &t);
        FThread = std::thread([this] { Run(); });
    }
    ~FarEnd()
    {
        FStop = true;
        FThread.join();
        ::close(FEmulator);
    }
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    void SetReading(bool On) { FReading = On; }
    void SetFlooding(bool On) { FFlooding = On; }
    std::uint64_t Forwarded() const { return FForwarded; }
    std::uint64_t Flooded() const { return FFlooded; }

private:
    void Run()
    {
        std::mt19937 gen(20240607);
        std::string flood(4096, '\0');
        for (char& c : flood)
            c = static_cast<char>(gen());
        char buf[4096];
        while (!FStop) {
            pollfd p{FPanel, static_cast<short>((FReading ? POLLIN : 0) | (FFlooding ? POLLOUT : 0)), 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            if (p.revents & POLLIN) {
                const ssize_t n = ::read(FPanel, buf, sizeof buf);
                if (n > 0) {
                    ToEmulator(buf, static_cast<std::size_t>(n));
                    FForwarded += static_cast<std::uint64_t>(n);
                }
            }
            if (p.revents & POLLOUT) {
                const ssize_t n = ::write(FPanel, flood.data(), flood.size());
                if (n > 0)
                    FFlooded += static_cast<std::uint64_t>(n);
            }
        }
    }

    void ToEmulator(const char* Data, std::size_t Size)
    {
        std::size_t done = 0;
        while (done < Size && !FStop) {
            const ssize_t n = ::write(FEmulator, Data + done, Size - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                return;
            } else {
                pollfd p{FEmulator, POLLOUT, 0};
                ::poll(&p, 1, 50);
            }
        }
    }

    int FPanel;
    int FEmulator = -1;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FReading{true};
    std::atomic<bool> FFlooding{false};
    std::atomic<std::uint64_t> FForwarded{0};
    std::atomic<std::uint64_t> FFlooded{0};
    std::thread FThread;
};

// Phase lengths (not assertions). The stall lasts until the line's buffers are full and the
// panel's writes fail, then this much longer.
constexpr auto kWarmUp = 3s;
constexpr auto kSweepBeforeStall = 5s;
constexpr auto kStalledAfterFailure = 4s;
constexpr auto kAfterStall = 6s;
constexpr long kRssGrowthLimitKiB = 16 * 1024;
constexpr TCoeffList kDefaultLowPass = {184962, 369924, 184962, 30676321, -14638953};

TEST(Soak, SweepIntoFloodingAndStallingFarEndStaysWholeAndRecovers)
{
    PortsFolder folder;
    EmulatorProcess emulator({"--headless", "--log", "--port", "1"}, folder.RuntimeDir());
    ASSERT_EQ(emulator.WaitForPort(), 1) << emulator.Stderr();
    Pty line; // the panel's side of the far end
    folder.Pin(2, line.SlavePath());
    folder.InstallInProcess();
    FarEnd far(line.MasterFd(), folder.Path() + "/COM1");

    TSerialCounts counts;
    ScopedSerialOps seam(CountingSerialOps(counts));
    TRecordingControls controls;
    TfrmMain frm(controls);
    long ticks = 0;
    QObject::connect(&frm.tmMain(), &QTimer::timeout, &frm.tmMain(), [&] { ++ticks; });
    frm.FormCreate(true, 2);
    ASSERT_TRUE(frm.Link()->Port().IsOpen());
    ASSERT_TRUE(emulator.WaitForLines(11)) << emulator.Stderr();

    // Sweeping while the far end floods.
    far.SetFlooding(true);
    frm.btMoveClick();
    RunEventsFor(kWarmUp);
    const long rssBefore = VmRssKiB();
    RunEventsFor(kSweepBeforeStall);
    EXPECT_EQ(counts.FailedWrites, 0);

    // The far end stops reading (and the emulator stops too); the flood goes on.
    far.SetReading(false);
    emulator.Signal(SIGSTOP);
    ASSERT_TRUE(RunEventsUntil([&] { return counts.FailedWrites > 0; }, 60s)) << "no write failed";
    const long ticksAtFailure = ticks;
    const long failuresAtFailure = counts.FailedWrites;
    RunEventsFor(kStalledAfterFailure);
    EXPECT_GT(ticks, ticksAtFailure) << "the timer stopped while writes failed";
    EXPECT_GT(counts.FailedWrites, failuresAtFailure) << "writes after the first failure did not come back failed";
    const long failedWrites = counts.FailedWrites;
    const long loadsDuringStall = static_cast<long>(controls.Loads().size());

    // Reading again: loads arrive again.
    emulator.Signal(SIGCONT);
    far.SetReading(true);
    const std::size_t loadsAtResume = controls.Loads().size();
    RunEventsFor(kAfterStall);
    frm.btMoveClick();
    far.SetFlooding(false);
    const std::vector<std::string> lines = emulator.LinesWhenQuiet(500ms, 30s);
    const long rssAfter = VmRssKiB();

    // Every slot load the emulator took is one the panel made, in the panel's order. Start-up
    // makes four loads of the default low pass (three seen by the controls, one direct).
    ASSERT_GE(controls.Loads().size(), 3u);
    std::vector<TCoeffList> made(4, kDefaultLowPass);
    for (std::size_t i = 3; i < controls.Loads().size(); ++i)
        made.push_back(CoeffsFor(controls.Loads()[i]));
    std::size_t next = 0;
    std::size_t received = 0;
    std::size_t receivedAfterStall = 0;
    std::map<std::string, long> malformed;
    for (const std::string& l : lines) {
        if (const auto kind = MalformedKind(l)) {
            ++malformed[*kind];
            continue;
        }
        EXPECT_EQ(l.find("ignored"), std::string::npos) << l;
        EXPECT_EQ(l.find("bad"), std::string::npos) << l;
        const auto slot = SlotLoad(l);
        if (!slot)
            continue;
        ++received;
        while (next < made.size() && made[next] != *slot)
            ++next;
        ASSERT_LT(next, made.size()) << "slot 0 took coefficients the panel did not make next: " << l;
        if (next > loadsAtResume)
            ++receivedAfterStall;
        ++next;
    }
    EXPECT_GT(receivedAfterStall, 0u) << "no load arrived after the far end read again";
    for (const auto& [kind, count] : malformed)
        EXPECT_TRUE(kind == "cut-short" || kind == "stray-bytes") << kind << " x" << count;
    EXPECT_LT(rssAfter - rssBefore, kRssGrowthLimitKiB);
    EXPECT_TRUE(emulator.Running());
    EXPECT_EQ(emulator.Stop(), 0) << emulator.Stderr();

    std::cout << "soak: ticks " << ticks << ", loads made " << made.size() << " (" << loadsDuringStall
              << " by the end of the stall), slot loads received " << received << " (" << receivedAfterStall
              << " made after the stall), port writes " << counts.Writes << " (failed " << failedWrites << ", short "
              << counts.ShortWrites << "), bytes forwarded " << far.Forwarded() << ", flooded " << far.Flooded()
              << ", VmRSS " << rssBefore << " -> " << rssAfter << " KiB, malformed:";
    for (const auto& [kind, count] : malformed)
        std::cout << ' ' << kind << " x" << count;
    std::cout << '\n';
}

} // namespace
} // namespace zuv::test
