// The serial unit against real pseudo-terminals offered through a private ports folder.

#include "device/link_rate.h"
#include "serial/line_rate.h"
#include "serial/posix_port.h"
#include "serial/serial_ops.h"
#include "serial/simple232.h"
#include "tests/serial/serial_on_pty.h"
#include "tests/support/pty_fixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace zuv {
namespace {

using test::Hex;
using test::PortsFolder;
using test::Pty;
using test::SerialOnPty;

constexpr std::int32_t kLinkBaud = LinkBaudRate;
constexpr std::size_t kLongestWrite = 585; // the longest single write of the system

ByteString EveryByteValue()
{
    ByteString all;
    for (int v = 0; v < 256; ++v)
        all.push_back(static_cast<char>(v));
    return all;
}

// Reads from the port until Count bytes have come, polling the far end's delivery.
ByteString ReadFromPort(std::size_t Count)
{
    ByteString got;
    for (int idle = 0; got.size() < Count && idle < 2000;) {
        ByteString part;
        if (ComRead(part)) {
            got += part;
            idle = 0;
        } else {
            ::poll(nullptr, 0, 1);
            ++idle;
        }
    }
    return got;
}

// Whether the device at Path carries the exclusive flag, seen through a descriptor of our own
// (root may open it regardless).
int ExclusiveFlag(const std::string& Path)
{
    const int fd = ::open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    int excl = -1;
    ::ioctl(fd, TIOCGEXCL, &excl);
    ::close(fd);
    return excl;
}


TEST_F(SerialOnPty, EveryByteValueCrossesUnchangedBothWays)
{
    const ByteString all = EveryByteValue();
    ASSERT_TRUE(ComOpen(1));
    ASSERT_TRUE(ComSetBaud(kLinkBaud));

    ASSERT_TRUE(ComWrite(all));
    EXPECT_EQ(Hex(Far.Read(all.size())), Hex(all));

    ASSERT_TRUE(Far.Write(all));
    EXPECT_EQ(Hex(ReadFromPort(all.size())), Hex(all));
}

TEST_F(SerialOnPty, SettingsAreRaw8N1WithSoftwareFlowControlOff)
{
    ASSERT_TRUE(ComOpen(1));
    ASSERT_TRUE(ComSetBaud(kLinkBaud));
    termios t{};
    ASSERT_EQ(::tcgetattr(Far.MasterFd(), &t), 0); // a master reports its slave's settings
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cc[VSTART], 0);
    EXPECT_EQ(t.c_cc[VSTOP], 0);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B115200));
}

class RateOnPty : public SerialOnPty, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(RateOnPty, TheGivenRateIsWhatTheDriverHolds)
{
    ASSERT_TRUE(ComOpen(1));
    ASSERT_TRUE(ComSetBaud(GetParam()));
    std::int32_t held = 0;
    ASSERT_TRUE(ReadLineRate(Far.MasterFd(), held));
    EXPECT_EQ(held, GetParam());
}

// Standard rates and free ones.
INSTANTIATE_TEST_SUITE_P(Rates, RateOnPty, ::testing::Values(9600, 115200, 250000, 1000000, 31250));

TEST_F(SerialOnPty, ARateNoDriverTakesIsRefusedAndThePortStaysUsable)
{
    ASSERT_TRUE(ComOpen(1));
    EXPECT_FALSE(ComSetBaud(0));
    EXPECT_FALSE(ComSetBaud(-115200));
    EXPECT_TRUE(ComWrite("ok"));
    EXPECT_EQ(Far.Read(2), "ok");
}

TEST_F(SerialOnPty, OpenIsExclusiveWithinThisProcess)
{
    ASSERT_TRUE(ComOpen(1));
    EXPECT_FALSE(ComOpen(1));
    // Another descriptor of this very process is refused too.
    EXPECT_EQ(PosixSerialOps().Open(Far.SlavePath(), ConsoleUse::Refused).handle, kNoPortHandle);
    // The port that is open keeps working.
    EXPECT_TRUE(ComWrite(Bytes({0x1B, 0x00})));
    EXPECT_EQ(Hex(Far.Read(2)), "1B 00");
}

TEST_F(SerialOnPty, OpenIsExclusiveAgainstAnotherProcess)
{
    std::array<int, 2> held{};
    std::array<int, 2> release{};
    ASSERT_EQ(::pipe(held.data()), 0);
    ASSERT_EQ(::pipe(release.data()), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other program: holds COM1 until told to let go.
        ::close(held[0]);
        ::close(release[1]);
        const char ok = ComOpen(1) ? 'y' : 'n';
        (void)!::write(held[1], &ok, 1);
        char c = 0;
        (void)!::read(release[0], &c, 1);
        ComClose();
        _exit(0);
    }
    ::close(held[1]);
    ::close(release[0]);
    char ok = 0;
    ASSERT_EQ(::read(held[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    EXPECT_FALSE(ComOpen(1)); // refused though we are root here, whom TIOCEXCL alone lets in
    EXPECT_EQ(ComListPorts(), "");

    ::close(release[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(held[0]);
    EXPECT_TRUE(ComOpen(1));
}

// Another program's hold without flock: its own open with the exclusive flag set, as serial
// terminals hold a port. The kernel lets root's open through; the port is still in use.
TEST_F(SerialOnPty, APortAnotherProgramHoldsExclusivelyIsBusyForRootToo)
{
    const int held = ::open(Far.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::ioctl(held, TIOCEXCL), 0);

    EXPECT_FALSE(ComOpen(1));
    EXPECT_EQ(ProbeComPort(1).state, PortState::Busy);
    EXPECT_EQ(ComListPorts(), "");
    int exclusive = 0;
    ASSERT_EQ(::ioctl(held, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1) << "the holder's flag was cleared";
    EXPECT_EQ(Far.ReadUntilQuiet(std::chrono::milliseconds(20)), "");

    ::ioctl(held, TIOCNXCL);
    ::close(held);
    EXPECT_TRUE(ComOpen(1));
}

TEST_F(SerialOnPty, APortHeldByALockFileOfALiveProcessIsInUse)
{
    PortsFolder locks; // a private stand-in for /run/lock
    const std::string lockFile = locks.Path() + "/" + LockFileName(Far.SlavePath());
    ScopedSerialOps ops(PosixSerialOps({locks.Path()}));

    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        _exit(0);
    ::waitpid(dead, nullptr, 0);

    struct Row {
        long pid;
        bool opens;
    };
    for (const Row row : {Row{::getpid(), false}, Row{dead, true}, Row{0, true}}) {
        FILE* f = std::fopen(lockFile.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "%10ld\n", row.pid);
        std::fclose(f);
        EXPECT_EQ(ComOpen(1), row.opens) << "lock file naming pid " << row.pid;
        ComClose();
    }
}

// A device this user may not open (on Linux: not in the dialout group) reads PermissionDenied,
// the reason the port dialog turns into its hint. Root may open anything, so as root the open
// is made by a child that has given its rights up.
TEST_F(SerialOnPty, AnOpenThisUserMayNotMakeIsPermissionDenied)
{
    const std::string slave = Far.SlavePath();
    const bool root = ::geteuid() == 0;
    if (!root)
        ASSERT_EQ(::chmod(slave.c_str(), 0), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            _exit(3);
        const OpenResult opened = PosixSerialOps().Open(slave, ConsoleUse::Refused);
        _exit(opened.handle == kNoPortHandle && opened.state == PortState::PermissionDenied ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!root)
        ::chmod(slave.c_str(), 0620);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: rights could not be given up; 1: not refused as PermissionDenied";
}

TEST_F(SerialOnPty, CloseLeavesThePortAsFoundAndASecondCloseFails)
{
    ASSERT_EQ(ExclusiveFlag(Far.SlavePath()), 0);
    ASSERT_TRUE(ComOpen(1));
    EXPECT_EQ(ExclusiveFlag(Far.SlavePath()), 1);
    EXPECT_TRUE(ComClose());
    EXPECT_EQ(ExclusiveFlag(Far.SlavePath()), 0);
    EXPECT_FALSE(ComClose());
    EXPECT_FALSE(ComIsOpen());
    // Free again for any opener.
    const OpenResult opened = PosixSerialOps().Open(Far.SlavePath(), ConsoleUse::Refused);
    EXPECT_EQ(opened.state, PortState::Ok);
    if (opened.handle != kNoPortHandle)
        PosixSerialOps().Close(opened.handle);
}

// A terminal as a shell leaves it: line editing, echo, signals, output processing, 9600 baud.
termios CookedTerminal(int Fd)
{
    termios t{};
    ::tcgetattr(Fd, &t);
    t.c_iflag = ICRNL | IXON;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    t.c_cflag |= CREAD | HUPCL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cc[VSTART] = 021;
    t.c_cc[VSTOP] = 023;
    t.c_cc[VEOF] = 04;
    ::cfsetspeed(&t, B9600);
    return t;
}

void ExpectSameTerminal(const termios& Want, const termios& Got, const char* What)
{
    EXPECT_EQ(Got.c_iflag, Want.c_iflag) << What;
    EXPECT_EQ(Got.c_oflag, Want.c_oflag) << What;
    EXPECT_EQ(Got.c_lflag, Want.c_lflag) << What;
    EXPECT_EQ(Got.c_cflag, Want.c_cflag) << What;
    for (const int cc : {VMIN, VTIME, VSTART, VSTOP, VEOF})
        EXPECT_EQ(Got.c_cc[cc], Want.c_cc[cc]) << What << " c_cc[" << cc << "]";
}

// The port is raw 8N1 at the link's rate while open, and its settings are put back at the
// close: a standard rate, and a free rate that only the driver's newer settings carry; by
// Close, and by the destruction that ends the panel.
TEST_F(SerialOnPty, CloseLeavesTheTerminalsSettingsAsFound)
{
    struct Row {
        const char* Name;
        std::int32_t FreeRate; // 0: the standard 9600 of the cooked settings
        bool ByDestruction;
    };
    for (const Row row : {Row{"standard rate", 0, false}, Row{"free rate", 31250, true}}) {
        const termios cooked = CookedTerminal(Far.MasterFd());
        ASSERT_EQ(::tcsetattr(Far.MasterFd(), TCSANOW, &cooked), 0); // a master sets its slave's
        if (row.FreeRate)
            ASSERT_TRUE(WriteLineRate(Far.MasterFd(), row.FreeRate));
        termios found{};
        ASSERT_EQ(::tcgetattr(Far.MasterFd(), &found), 0);

        std::int32_t rate = 0;
        {
            TSimple232 port;
            ASSERT_TRUE(port.Open(1, kLinkBaud));
            ASSERT_TRUE(port.Send(Bytes({0x1B, 0x0A, 0x0D})));
            EXPECT_EQ(Hex(Far.Read(3)), "1B 0A 0D") << row.Name; // raw while open
            ASSERT_TRUE(ReadLineRate(Far.MasterFd(), rate));
            EXPECT_EQ(rate, kLinkBaud) << row.Name;
            if (!row.ByDestruction) {
                ASSERT_TRUE(port.Close());
            }
        }

        termios after{};
        ASSERT_EQ(::tcgetattr(Far.MasterFd(), &after), 0);
        ExpectSameTerminal(found, after, row.Name);
        ASSERT_TRUE(ReadLineRate(Far.MasterFd(), rate));
        EXPECT_EQ(rate, row.FreeRate ? row.FreeRate : 9600) << row.Name;
    }
}

TEST(SerialClosed, EveryOperationFailsWithoutAPort)
{
    PortsFolder folder;
    folder.InstallInProcess();
    ASSERT_FALSE(ComIsOpen());
    EXPECT_FALSE(ComOpen(1)); // COM1 maps to nothing
    EXPECT_FALSE(ComClose());
    EXPECT_FALSE(ComSetBaud(kLinkBaud));
    EXPECT_FALSE(ComWrite("x"));
    std::int32_t count = 7;
    EXPECT_FALSE(ComBytesWaiting(count));
    EXPECT_EQ(count, 0);
    ByteString data = "stale";
    EXPECT_FALSE(ComRead(data));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(ComListPorts(), "");

    TSimple232 port;
    EXPECT_FALSE(port.Open(1, kLinkBaud));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.Send("dropped")); // dropped by design, nothing reported
}

TEST_F(SerialOnPty, ReadWithNothingWaitingGivesNothing)
{
    ASSERT_TRUE(ComOpen(1));
    ByteString data = "stale";
    EXPECT_FALSE(ComRead(data));
    EXPECT_TRUE(data.empty());
    std::int32_t count = -1;
    EXPECT_TRUE(ComBytesWaiting(count));
    EXPECT_EQ(count, 0);
}

// ---- The probe --------------------------------------------------------------------------

struct ProbeRow {
    const char* name;
    std::vector<int> live;    // numbers pinned to pseudo-terminals
    std::vector<int> missing; // numbers pinned to targets that do not exist
    const char* expected;
};

class Probe : public ::testing::TestWithParam<ProbeRow> {};

TEST_P(Probe, ListsExactlyTheNumbersThatOpen)
{
    const ProbeRow& row = GetParam();
    PortsFolder folder;
    folder.InstallInProcess();
    std::vector<std::unique_ptr<Pty>> ptys;
    for (int n : row.live) {
        ptys.push_back(std::make_unique<Pty>());
        folder.Pin(n, ptys.back()->SlavePath());
    }
    for (int n : row.missing)
        folder.Pin(n, folder.RuntimeDir() + "/gone" + std::to_string(n));

    EXPECT_EQ(ComListPorts(), row.expected);
    EXPECT_FALSE(ComIsOpen()); // the probe leaves no port open
}

INSTANTIATE_TEST_SUITE_P(
    Pins, Probe,
    ::testing::Values(ProbeRow{"none", {}, {}, ""},
                      ProbeRow{"two_and_five", {2, 5}, {1, 3}, "2,5"},
                      ProbeRow{"all_nine", {9, 1, 2, 3, 4, 5, 6, 7, 8}, {}, "1,2,3,4,5,6,7,8,9"},
                      ProbeRow{"beyond_nine_not_probed", {3, 10, 12}, {}, "3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialOnPty, ProbeWhileAPortIsOpenGivesNothingAndLeavesItOpen)
{
    Pty other;
    Folder.Pin(2, other.SlavePath());
    ASSERT_TRUE(ComOpen(1));
    EXPECT_EQ(ComListPorts(), "");
    EXPECT_TRUE(ComIsOpen());
    EXPECT_TRUE(ComWrite("still"));
    EXPECT_EQ(Far.Read(5), "still");
    ASSERT_TRUE(ComClose());
    EXPECT_EQ(ComListPorts(), "1,2");
}

TEST_F(SerialOnPty, AStaleEntryIsNotListed)
{
    Pty other;
    Folder.Pin(2, other.SlavePath());
    const std::string lock = Folder.Path() + "/COM2.lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ComListPorts(), "1"); // nobody holds COM2.lock
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(ComListPorts(), "1,2"); // its owner is alive
    ::close(fd);
}

// ---- TSimple232 -------------------------------------------------------------------------

TEST_F(SerialOnPty, DestroyingTheObjectClosesThePortWhoeverOpenedIt)
{
    TSimple232 other;
    {
        TSimple232 port;
        ASSERT_TRUE(ComOpen(1));
        EXPECT_TRUE(port.IsOpen());
        EXPECT_TRUE(other.IsOpen());
    }
    EXPECT_FALSE(other.IsOpen());
    EXPECT_FALSE(ComIsOpen());
    EXPECT_TRUE(ComOpen(1)); // the device was let go
}

TEST_F(SerialOnPty, OpenAppliesTheRateAndSendWrites)
{
    TSimple232 port;
    ASSERT_TRUE(port.Open(1, kLinkBaud));
    EXPECT_FALSE(port.Open(1, kLinkBaud)); // already open: refused, and it stays open
    EXPECT_TRUE(port.IsOpen());
    std::int32_t held = 0;
    ASSERT_TRUE(ReadLineRate(Far.MasterFd(), held));
    EXPECT_EQ(held, kLinkBaud);
    EXPECT_TRUE(port.Send(Bytes({0x1B, 0xF1, 0x00})));
    EXPECT_EQ(Hex(Far.Read(3)), "1B F1 00");
}

TEST_F(SerialOnPty, ThePollDrainsReceivedBytesAndNeverHandsThemTwice)
{
    int argc = 1;
    char name[] = "zuv_serial_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    TSimple232 port;
    ASSERT_TRUE(port.Timer().isActive());
    EXPECT_EQ(port.Timer().interval(), 20);
    ByteString got;
    int calls = 0;
    QEventLoop loop;
    const ByteString sent = EveryByteValue() + EveryByteValue();
    port.FOnReceive = [&](TSimple232& sender, const ByteString& data) {
        EXPECT_EQ(&sender, &port);
        EXPECT_FALSE(data.empty());
        got += data;
        ++calls;
        if (got.size() >= sent.size())
            loop.quit();
    };
    ASSERT_TRUE(port.Open(1, kLinkBaud));
    ASSERT_TRUE(Far.Write(sent));
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // hang guard only
    loop.exec();

    EXPECT_EQ(Hex(got), Hex(sent));
    const int before = calls;
    for (int i = 0; i < 5; ++i)
        port.Poll();
    EXPECT_EQ(calls, before);
    ByteString again;
    EXPECT_FALSE(ComRead(again));
}

// Spins the event loop for Span (a window for the timers to act in, not a measured time).
void RunEventsFor(std::chrono::milliseconds Span)
{
    QEventLoop loop;
    QTimer::singleShot(Span, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST_F(SerialOnPty, ThePollRestsWhileNothingArrivesAndWakesForReceivedBytes)
{
    using namespace std::chrono_literals;
    int argc = 1;
    char name[] = "zuv_serial_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    TSimple232 port;
    RunEventsFor(60ms);
    EXPECT_FALSE(port.Timer().isActive()) << "ticking with no port open";

    ASSERT_TRUE(port.Open(1, kLinkBaud));
    EXPECT_TRUE(port.Timer().isActive());
    RunEventsFor(60ms);
    EXPECT_FALSE(port.Timer().isActive()) << "ticking with nothing to drain";

    ByteString got;
    QEventLoop loop;
    port.FOnReceive = [&](TSimple232&, const ByteString& data) {
        got += data;
        if (got.size() >= 3)
            loop.quit();
    };
    ASSERT_TRUE(Far.Write(Bytes({0x00, 0x1B, 0xFF})));
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // hang guard only
    loop.exec();
    EXPECT_EQ(Hex(got), "00 1B FF");
    RunEventsFor(60ms);
    EXPECT_FALSE(port.Timer().isActive()) << "still ticking once drained";

    Far.CloseMaster(); // a hung-up port keeps the timer at its interval
    RunEventsFor(60ms);
    EXPECT_TRUE(port.Timer().isActive());
}

TEST_F(SerialOnPty, AFloodIsTakenInBoundedReads)
{
    constexpr std::size_t kFlood = 10u << 20; // 10 MiB
    constexpr std::size_t kMostPerRead = 65536;
    auto byteAt = [](std::size_t i) { return static_cast<char>(i % 251); };

    TSimple232 port;
    ASSERT_TRUE(port.Open(1, kLinkBaud));
    std::size_t received = 0;
    std::size_t largest = 0;
    bool intact = true;
    port.FOnReceive = [&](TSimple232&, const ByteString& data) {
        largest = std::max(largest, data.size());
        for (char c : data)
            intact = intact && c == byteAt(received++);
    };

    std::array<char, 16384> chunk{};
    std::size_t sent = 0;
    for (int idle = 0; received < kFlood && idle < 5000;) {
        bool progress = false;
        if (sent < kFlood) {
            const std::size_t n = std::min(chunk.size(), kFlood - sent);
            for (std::size_t i = 0; i < n; ++i)
                chunk[i] = byteAt(sent + i);
            const ssize_t w = ::write(Far.MasterFd(), chunk.data(), n);
            if (w > 0) {
                sent += static_cast<std::size_t>(w);
                progress = true;
            }
        }
        const std::size_t before = received;
        port.Poll();
        progress = progress || received != before;
        if (progress) {
            idle = 0;
        } else {
            ::poll(nullptr, 0, 1);
            ++idle;
        }
    }
    EXPECT_EQ(received, kFlood);
    EXPECT_TRUE(intact);
    EXPECT_LE(largest, kMostPerRead);
}

// ---- The far end misbehaving --------------------------------------------------------------

// Counts the calls into the platform operations, passing them on unchanged.
struct CountingOps {
    int writes = 0;
    int waits = 0;
    int reads = 0;
    SerialOps Ops()
    {
        SerialOps ops = PosixSerialOps();
        ops.Write = [this, real = ops.Write](int fd, ByteView d, int t) { ++writes; return real(fd, d, t); };
        ops.BytesWaiting = [this, real = ops.BytesWaiting](int fd, std::int32_t& c) { ++waits; return real(fd, c); };
        ops.Read = [this, real = ops.Read](int fd, char* b, std::size_t n) { ++reads; return real(fd, b, n); };
        return ops;
    }
};

TEST_F(SerialOnPty, AFarEndThatGoesAwayLeavesFalseResultsAndNoSpinning)
{
    CountingOps counts;
    ScopedSerialOps installed(counts.Ops());
    TSimple232 port;
    ASSERT_TRUE(port.Open(1, kLinkBaud));
    ASSERT_TRUE(port.Send("before"));
    Far.CloseMaster();

    EXPECT_FALSE(ComWrite(ByteString(kLongestWrite, 'x')));
    EXPECT_LE(counts.writes, 2); // it gave up at once, it did not loop until its deadline
    std::int32_t count = -1;
    EXPECT_FALSE(ComBytesWaiting(count));
    EXPECT_EQ(count, 0);
    ByteString data;
    EXPECT_FALSE(ComRead(data));
    for (int i = 0; i < 10; ++i)
        port.Poll();
    EXPECT_EQ(counts.reads, 0);
    EXPECT_FALSE(port.Send("after"));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(port.Close());
}

TEST_F(SerialOnPty, AWriteToAFarEndThatStopsReadingFailsWithinItsBound)
{
    TSimple232 port;
    ASSERT_TRUE(port.Open(1, kLinkBaud));
    const ByteString block(kLongestWrite, '\x55');
    int accepted = 0;
    bool failed = false;
    // The far end reads nothing; the line's buffers fill and then a write cannot finish.
    while (!failed && accepted < 100000) {
        if (ComWrite(block))
            ++accepted;
        else
            failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_GT(accepted, 0);
    // Once the far end reads again, writes go through again.
    Far.Drain();
    while (Far.ReadUntilQuiet(std::chrono::milliseconds(20)).size() > 0) {
    }
    EXPECT_TRUE(ComWrite("again"));
}

} // namespace
} // namespace zuv
