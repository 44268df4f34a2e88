// The emulator where it meets the rest of the machine: a stray byte before the panel's
// start-up, other programs holding its terminal, a killed emulator's entry, ending signals
// while its output is blocked, and standard output that cannot be written.

#include "tests/support/child_process.h"
#include "tests/support/pty_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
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

} // namespace
} // namespace zuv::test
