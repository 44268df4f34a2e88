// The emulator where it meets the rest of the machine: a stray byte before the panel's
// start-up, other programs holding its terminal, a killed emulator's entry, ending signals
// while its output is blocked, and standard output that cannot be written.

#include "tests/support/child_process.h"
#include "tests/support/pty_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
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

} // namespace
} // namespace zuv::test
