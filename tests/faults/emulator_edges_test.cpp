// The emulator where it meets the rest of the machine: a stray byte before the panel's
// start-up, other programs holding its terminal, a killed emulator's entry, ending signals
// while its output is blocked, and standard output that cannot be written.

#include "serial/port_map.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zuv::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kHangGuard = 10s;

// ---- wire bytes written from the codec bus rules ------------------------------------------

// The pin states of one register write: S S, per bit (MSB first) S+2p S+2d S+2d+1, then
// S+2b+1 and the deselected state 0C+2b+1 twice, where S selects the codec, p is the data
// level before the bit and b is bit 0 of the word.
std::vector<unsigned> RegisterWriteStates(int Codec, unsigned Reg, unsigned Value)
{
    const unsigned word = (Reg << 9 | (Value & 0x1FF)) & 0xFFFF;
    const unsigned s = Codec == 0 ? 0x08 : 0x04;
    std::vector<unsigned> out = {s, s};
    unsigned previous = 0;
    for (int bit = 15; bit >= 0; --bit) {
        const unsigned d = (word >> bit) & 1;
        out.insert(out.end(), {s + 2 * previous, s + 2 * d, s + 2 * d + 1});
        previous = d;
    }
    const unsigned b = word & 1;
    out.insert(out.end(), {s + 2 * b + 1, 0x0C + 2 * b + 1, 0x0C + 2 * b + 1});
    return out;
}

struct TSetupRow {
    unsigned Reg;
    unsigned Value0;
    unsigned Value1;
};

// The codecs' set-up table, in the order it is written.
constexpr TSetupRow kSetup[] = {{15, 0x000, 0x000}, {0, 0x117, 0x117}, {1, 0x117, 0x117}, {2, 0x1F9, 0x1F9},
                                {3, 0x1F9, 0x1F9},  {4, 0x012, 0x012}, {5, 0x001, 0x001}, {6, 0x000, 0x000},
                                {7, 0x046, 0x006},  {8, 0x000, 0x000}, {9, 0x001, 0x001}};

// A codec's set-up as a codec stream unit on the wire: 1B 80, every state but the last as
// 80 + state, 04.
std::string SetupUnit(int Codec)
{
    std::vector<unsigned> states;
    for (const TSetupRow& row : kSetup) {
        const auto w = RegisterWriteStates(Codec, row.Reg, Codec == 0 ? row.Value0 : row.Value1);
        states.insert(states.end(), w.begin(), w.end());
    }
    std::string out = "\x1B\x80";
    for (std::size_t i = 0; i + 1 < states.size(); ++i)
        out.push_back(static_cast<char>(0x80 | states[i]));
    out.push_back('\x04');
    return out;
}

// The unit line of a codec's set-up: 583 states, the last one dropped for the terminator.
std::string SetupLine(int Codec)
{
    std::string line = "codec 582 states =>";
    for (const TSetupRow& row : kSetup) {
        char b[32];
        std::snprintf(b, sizeof b, " c%d.r%u=%03X", Codec, row.Reg, Codec == 0 ? row.Value0 : row.Value1);
        line += b;
    }
    return line;
}

// ---- the real program ------------------------------------------------------------------------

std::vector<std::string> OutputLines(ChildProcess& Child)
{
    std::vector<std::string> lines;
    while (const auto l = Child.ReadLine(ChildProcess::Clock::now() + kHangGuard))
        lines.push_back(*l);
    return lines;
}

// A stray 1B just before the panel's start-up must cost the count and nothing else: both
// codecs still get their set-up.
TEST(EmulatorStrayEscape, StrayEscapeBeforeStartUpKeepsBothCodecSetUps)
{
    PortsFolder folder;
    const std::string capture = folder.RuntimeDir() + "/start-up.bin";
    {
        std::ofstream out(capture, std::ios::binary);
        out << '\x1B' << SetupUnit(0) << SetupUnit(1);
    }
    TChildSetup setup = PrivateRuntimeSetup({ZUV_EMULATOR_BINARY, "decode", capture}, folder.RuntimeDir());
    setup.PipeStdout = true;
    ChildProcess decode(setup);
    ASSERT_TRUE(decode.Started());
    EXPECT_EQ(OutputLines(decode), (std::vector<std::string>{"malformed unknown-kind 1B", SetupLine(0), SetupLine(1)}));
    EXPECT_EQ(ChildProcess::ExitCode(decode.Wait(kHangGuard)), 0);
}

// ---- the running emulator ----------------------------------------------------------------------

bool Exists(const std::string& Path)
{
    struct stat st {};
    return ::lstat(Path.c_str(), &st) == 0;
}

// The terminal named in "zuv-emulator: processor on COM<n> (<terminal>)", or empty.
std::string TerminalOf(const std::optional<std::string>& Line)
{
    if (!Line || Line->find("processor on COM") == std::string::npos || Line->back() != ')')
        return {};
    const std::size_t open = Line->find(" (");
    return open == std::string::npos ? std::string() : Line->substr(open + 2, Line->size() - open - 3);
}

// zuv-emulator --headless with Args; its standard error on a pipe (the line naming the port).
// A far end serving its port: the emulator or the RTL, whose port is served by the same rules.
struct FarEnd {
    const char* Name;
    std::vector<std::string> Command;
};
void PrintTo(const FarEnd& End, std::ostream* Out)
{
    *Out << End.Name;
}
const FarEnd kEmulator{"emulator", {ZUV_EMULATOR_BINARY, "--headless"}};
const FarEnd kRtlSim{"rtl_sim", {ZUV_RTL_SIM_BINARY}};

TChildSetup LiveSetup(const PortsFolder& Folder, std::vector<std::string> Args, const FarEnd& Program = kEmulator)
{
    std::vector<std::string> argv = Program.Command;
    argv.insert(argv.end(), Args.begin(), Args.end());
    TChildSetup setup = PrivateRuntimeSetup(std::move(argv), Folder.RuntimeDir());
    setup.PipeStderr = true;
    setup.EndSignal = SIGKILL;
    return setup;
}

// The panel's side: the COM link opened as a raw terminal, without flock or exclusive mode.
class Opener {
public:
    explicit Opener(const std::string& Path) : FFd(::open(Path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK))
    {
        termios t{};
        if (FFd >= 0 && ::tcgetattr(FFd, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(FFd, TCSANOW, &t);
        }
    }
    ~Opener() { Close(); }
    Opener(const Opener&) = delete;
    Opener& operator=(const Opener&) = delete;

    bool Valid() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }
    // Writes all of Data, waiting for room as needed, until Deadline. Whether all went.
    bool WriteAll(ByteView Data, ChildProcess::Clock::time_point Deadline)
    {
        for (std::size_t at = 0; at < Data.size();) {
            const ssize_t n = ::write(FFd, Data.data() + at, Data.size() - at);
            if (n > 0) {
                at += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - ChildProcess::Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{FFd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        }
        return true;
    }

private:
    int FFd = -1;
};

// The terminal's exclusive flag as seen through a fresh open of Path (-1 when it cannot be
// opened).
int ExclusiveFlag(const std::string& Path)
{
    Opener probe(Path);
    int exclusive = -1;
    if (!probe.Valid() || ::ioctl(probe.Fd(), TIOCGEXCL, &exclusive) != 0)
        return -1;
    return exclusive;
}

// Waits (at most the hang guard) until the emulator has cleared the exclusive flag.
bool ClearedInTime(const std::string& Path)
{
    const auto deadline = ChildProcess::Clock::now() + kHangGuard;
    while (ChildProcess::Clock::now() < deadline) {
        if (ExclusiveFlag(Path) == 0)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

const ByteString kMuteOn = HexBytes("1B 00 F1 02 00 01 1B 01");

// The emulator has had every chance to act on what it saw so far: the time in which it used
// to look for a dead holder's exclusive mode four times over, then a frame through Through
// whose line has come back.
void LetItLook(ChildProcess& Emulator, Opener& Through)
{
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(Through.WriteAll(kMuteOn, ChildProcess::Clock::now() + kHangGuard));
    EXPECT_EQ(Emulator.ReadLine(ChildProcess::Clock::now() + kHangGuard), "frame F1 02 00 01 => mute on");
}

class ExclusiveMode : public testing::TestWithParam<FarEnd> {};

// A program that put the terminal into exclusive mode without a flock (as most serial programs
// do) keeps it while it lives, and so does a program that set it and died while another
// program still has the terminal open; once nobody but the far end has it open, the mode goes.
TEST_P(ExclusiveMode, StaysWhileAnyOtherProgramHasTheTerminalOpen)
{
    PortsFolder folder;
    TChildSetup setup = LiveSetup(folder, {"--log"}, GetParam());
    setup.PipeStdout = true;
    ChildProcess emu(setup);
    ASSERT_FALSE(TerminalOf(emu.ReadErrLine(ChildProcess::Clock::now() + kHangGuard)).empty());
    const std::string link = folder.Path() + "/COM1";

    Opener holder(link);
    ASSERT_TRUE(holder.Valid());
    ASSERT_EQ(::ioctl(holder.Fd(), TIOCEXCL), 0);
    Opener bystander(link); // we are root here: exclusive mode does not stop us
    ASSERT_TRUE(bystander.Valid());
    LetItLook(emu, holder);
    EXPECT_EQ(ExclusiveFlag(link), 1) << "taken from a live holder";

    holder.Close(); // dies in exclusive mode
    LetItLook(emu, bystander);
    EXPECT_EQ(ExclusiveFlag(link), 1) << "cleared while another program has the terminal open";

    bystander.Close();
    EXPECT_TRUE(ClearedInTime(link)) << "a dead holder's exclusive mode stayed";
    emu.Signal(SIGTERM);
    EXPECT_EQ(ChildProcess::ExitCode(emu.Wait(kHangGuard)), 0);
}

// The recovery from a crashed panel: it held the flock and the mode, and died.
TEST_P(ExclusiveMode, ClearedOnceItsHolderDied)
{
    PortsFolder folder;
    ChildProcess emu(LiveSetup(folder, {}, GetParam()));
    ASSERT_FALSE(TerminalOf(emu.ReadErrLine(ChildProcess::Clock::now() + kHangGuard)).empty());
    const std::string link = folder.Path() + "/COM1";
    {
        Opener panel(link);
        ASSERT_TRUE(panel.Valid());
        ASSERT_EQ(::flock(panel.Fd(), LOCK_EX | LOCK_NB), 0);
        ASSERT_EQ(::ioctl(panel.Fd(), TIOCEXCL), 0);
    }
    EXPECT_TRUE(ClearedInTime(link));
    emu.Signal(SIGTERM);
    EXPECT_EQ(ChildProcess::ExitCode(emu.Wait(kHangGuard)), 0);
}

INSTANTIATE_TEST_SUITE_P(FarEnds, ExclusiveMode, testing::Values(kEmulator, kRtlSim),
                         [](const auto& i) { return std::string(i.param.Name); });

// A killed emulator's entry, its lock file removed and its terminal's number handed to a new
// terminal of somebody else: the entry must not lead there.
TEST(EmulatorEntry, KilledEmulatorsEntryNeverLeadsToAnotherTerminal)
{
    PortsFolder folder;
    std::string dead;
    {
        ChildProcess emu(LiveSetup(folder, {"--port", "3"}));
        dead = TerminalOf(emu.ReadErrLine(ChildProcess::Clock::now() + kHangGuard));
        ASSERT_FALSE(dead.empty());
        emu.Signal(SIGKILL);
        ASSERT_EQ(ChildProcess::ExitCode(emu.Wait(kHangGuard)), 128 + SIGKILL);
    }
    const std::string link = folder.Path() + "/COM3";
    ASSERT_TRUE(Exists(link));
    ASSERT_EQ(::unlink((link + ".lock").c_str()), 0);

    // A new terminal takes the lowest free number: hold the ones below the dead one's, let go
    // of the ones above it (another program may have its number for a while), until one has it.
    auto number = [](const std::string& Pts) { return std::stoi(Pts.substr(Pts.rfind('/') + 1)); };
    std::vector<std::unique_ptr<Pty>> below;
    std::unique_ptr<Pty> reused;
    const auto deadline = ChildProcess::Clock::now() + kHangGuard;
    while (!reused && ChildProcess::Clock::now() < deadline) {
        auto pty = std::make_unique<Pty>();
        if (pty->SlavePath() == dead)
            reused = std::move(pty);
        else if (number(pty->SlavePath()) < number(dead))
            below.push_back(std::move(pty));
        else
            std::this_thread::sleep_for(10ms);
    }
    if (!reused)
        GTEST_SKIP() << dead << " was not handed out again";

    const PortSource source{[&] { return std::optional<std::string>(folder.Path()); }, [] { return std::vector<HardwarePort>{}; }};
    const std::optional<ComPortInfo> entry = FindComPort(source, 3);
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->state, PortState::Ok) << "COM3 is offered and leads to " << entry->device;
    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_LT(fd, 0) << "COM3 opened somebody else's terminal";
    if (fd >= 0)
        ::close(fd);
}

// ---- ending while an output is blocked -----------------------------------------------------

ByteString ManyFrames(std::size_t Count)
{
    ByteString out;
    out.reserve(Count * kMuteOn.size());
    for (std::size_t i = 0; i < Count; ++i)
        out += kMuteOn;
    return out;
}

// An ending signal ends the emulator soon, port removed, while standard output's reader has
// stopped reading; meanwhile it went on reading its port (the capture holds every byte) and
// says how many log lines it had to drop.
TEST(EmulatorBlockedOutput, StoppedLogReader)
{
    PortsFolder folder;
    const std::string capture = folder.RuntimeDir() + "/wire.bin";
    TChildSetup setup = LiveSetup(folder, {"--log", "--capture", capture});
    setup.PipeStdout = true; // and never read
    ChildProcess emu(setup);
    ASSERT_FALSE(TerminalOf(emu.ReadErrLine(ChildProcess::Clock::now() + kHangGuard)).empty());
    const std::string link = folder.Path() + "/COM1";

    // 100000 lines of 28 bytes: far more than the pipe and the emulator's queue hold.
    const ByteString wire = ManyFrames(100000);
    {
        Opener panel(link);
        ASSERT_TRUE(panel.Valid());
        EXPECT_TRUE(panel.WriteAll(wire, ChildProcess::Clock::now() + kHangGuard)) << "the emulator stopped reading its port";
        // The bytes are read once the capture has them all.
        const auto deadline = ChildProcess::Clock::now() + kHangGuard;
        struct stat st {};
        while ((::stat(capture.c_str(), &st) != 0 || static_cast<std::size_t>(st.st_size) < wire.size())
               && ChildProcess::Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(static_cast<std::size_t>(st.st_size), wire.size());
    }
    emu.Signal(SIGTERM);
    const int status = ChildProcess::ExitCode(emu.Wait(kHangGuard));
    const std::string err = emu.ReadErr();
    EXPECT_EQ(status, 0) << err;
    EXPECT_FALSE(Exists(link));
    EXPECT_NE(err.find("log line(s) dropped"), std::string::npos) << err;
}

// A capture FIFO nobody reads yet: the port is not offered before the capture is open, and a
// signal ends the wait.
TEST(EmulatorBlockedOutput, CaptureFifoWithoutReader)
{
    PortsFolder folder;
    const std::string fifo = folder.RuntimeDir() + "/wire.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ChildProcess emu(LiveSetup(folder, {"--capture", fifo}));
    const std::optional<std::string> first = emu.ReadErrLine(ChildProcess::Clock::now() + 2s);
    EXPECT_TRUE(TerminalOf(first).empty()) << "the port was offered before the capture was open";
    EXPECT_FALSE(Exists(folder.Path() + "/COM1"));
    emu.Signal(SIGINT);
    EXPECT_EQ(ChildProcess::ExitCode(emu.Wait(kHangGuard)), 0);
    EXPECT_FALSE(Exists(folder.Path() + "/COM1"));
}

// A capture FIFO whose reader opened it and stopped reading: the emulator goes on reading its
// port, a signal ends it soon, and the capture's loss is one line and status 1.
TEST(EmulatorBlockedOutput, CaptureFifoWithStoppedReader)
{
    PortsFolder folder;
    const std::string fifo = folder.RuntimeDir() + "/wire.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ChildProcess emu(LiveSetup(folder, {"--capture", fifo}));
    ASSERT_FALSE(TerminalOf(emu.ReadErrLine(ChildProcess::Clock::now() + kHangGuard)).empty());
    const std::string link = folder.Path() + "/COM1";
    {
        Opener panel(link);
        ASSERT_TRUE(panel.Valid());
        EXPECT_TRUE(panel.WriteAll(ManyFrames(50000), ChildProcess::Clock::now() + kHangGuard))
            << "the emulator stopped reading its port";
    }
    emu.Signal(SIGHUP);
    EXPECT_EQ(ChildProcess::ExitCode(emu.Wait(kHangGuard)), 1);
    EXPECT_FALSE(Exists(link));
    const std::string err = emu.ReadErr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("capture"), std::string::npos) << err;
    ::close(reader);
}

// ---- standard output that cannot be written --------------------------------------------------

std::string ReadFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

enum class TBrokenOut { FullDisk, ClosedPipe };

struct TWriteCase {
    const char* Name;
    TBrokenOut Out;
    std::vector<std::string> Args; // "@capture" stands for a capture of many frames
};

void PrintTo(const TWriteCase& Case, std::ostream* Os) { *Os << Case.Name; }

class EmulatorFailedWrite : public testing::TestWithParam<TWriteCase> {};

// A write to standard output that fails is a failure (one line, status 1), never a success.
TEST_P(EmulatorFailedWrite, OneLineAndStatus1)
{
    const TWriteCase& c = GetParam();
    if (c.Out == TBrokenOut::FullDisk && ::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    PortsFolder folder;
    const std::string capture = folder.RuntimeDir() + "/frames.bin";
    {
        std::ofstream out(capture, std::ios::binary);
        for (int i = 0; i < 5000; ++i)
            out << std::string("\x1B\x00\xF1\x02\x00\x01\x1B\x01", 8);
    }
    std::vector<std::string> args = {ZUV_EMULATOR_BINARY};
    for (const std::string& a : c.Args)
        args.push_back(a == "@capture" ? capture : a);

    const std::string errPath = folder.RuntimeDir() + "/stderr.txt";
    int pipeFds[2] = {-1, -1};
    TChildSetup setup = PrivateRuntimeSetup({}, folder.RuntimeDir());
    setup.StderrFile = errPath;
    if (c.Out == TBrokenOut::FullDisk) {
        setup.Argv = args;
        setup.StdoutFile = "/dev/full";
    } else {
        // Standard output is a pipe whose reading end is already closed.
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        ::close(pipeFds[0]);
        setup.Argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >&3 3>&-"};
        setup.Argv.insert(setup.Argv.end(), args.begin(), args.end());
        setup.Fd3 = pipeFds[1];
    }
    ChildProcess child(setup);
    if (pipeFds[1] >= 0)
        ::close(pipeFds[1]);
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(ChildProcess::ExitCode(child.Wait(kHangGuard)), 1);
    const std::string err = ReadFile(errPath);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("zuv-emulator: ", 0), 0u) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EmulatorFailedWrite,
    testing::Values(TWriteCase{"help_full_disk", TBrokenOut::FullDisk, {"--help"}},
                    TWriteCase{"help_closed_pipe", TBrokenOut::ClosedPipe, {"--help"}},
                    TWriteCase{"version_full_disk", TBrokenOut::FullDisk, {"--version"}},
                    TWriteCase{"version_closed_pipe", TBrokenOut::ClosedPipe, {"--version"}},
                    TWriteCase{"decode_full_disk", TBrokenOut::FullDisk, {"decode", "@capture"}},
                    TWriteCase{"decode_closed_pipe", TBrokenOut::ClosedPipe, {"decode", "@capture"}}),
    [](const auto& i) { return std::string(i.param.Name); });

// --log on a standard output that fails: one line when it fails, the emulator goes on serving
// its port, and it ends with status 1.
class EmulatorFailedLog : public testing::TestWithParam<TBrokenOut> {};

TEST_P(EmulatorFailedLog, OneLineAndStatus1)
{
    if (GetParam() == TBrokenOut::FullDisk && ::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    PortsFolder folder;
    int pipeFds[2] = {-1, -1};
    TChildSetup setup = LiveSetup(folder, {"--log"});
    if (GetParam() == TBrokenOut::FullDisk) {
        setup.StdoutFile = "/dev/full";
    } else {
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        ::close(pipeFds[0]);
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >&3 3>&-"};
        argv.insert(argv.end(), setup.Argv.begin(), setup.Argv.end());
        setup.Argv = argv;
        setup.Fd3 = pipeFds[1];
    }
    ChildProcess emu(setup);
    if (pipeFds[1] >= 0)
        ::close(pipeFds[1]);
    ASSERT_FALSE(TerminalOf(emu.ReadErrLine(ChildProcess::Clock::now() + kHangGuard)).empty());
    {
        Opener panel(folder.Path() + "/COM1");
        ASSERT_TRUE(panel.Valid());
        ASSERT_TRUE(panel.WriteAll(kMuteOn, ChildProcess::Clock::now() + kHangGuard));
        const std::optional<std::string> complaint = emu.ReadErrLine(ChildProcess::Clock::now() + kHangGuard);
        ASSERT_TRUE(complaint) << "a failed write went unsaid";
        EXPECT_EQ(complaint->rfind("zuv-emulator: ", 0), 0u) << *complaint;
        // Still serving: the port takes more.
        EXPECT_TRUE(panel.WriteAll(ManyFrames(1000), ChildProcess::Clock::now() + kHangGuard));
    }
    emu.Signal(SIGTERM);
    EXPECT_EQ(ChildProcess::ExitCode(emu.Wait(kHangGuard)), 1);
    EXPECT_EQ(emu.ReadErr(), "") << "said once";
}

INSTANTIATE_TEST_SUITE_P(Outputs, EmulatorFailedLog, testing::Values(TBrokenOut::FullDisk, TBrokenOut::ClosedPipe),
                         [](const auto& i) { return std::string(i.param == TBrokenOut::FullDisk ? "full_disk" : "closed_pipe"); });

} // namespace
} // namespace zuv::test
