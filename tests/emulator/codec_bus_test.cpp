/*
 * Rebuilds the serial register writes of two codecs from recorded pin levels and checks what
 * reaches their register files. Some tests drive CodecBus directly with raw pin states; others
 * feed wire bytes to an EmulatorSession, which takes the units apart and passes their states to
 * its bus. A word takes effect when its codec's select line rises after 16 clocked bits, so the
 * order of states matters and a word may span units. The broken-stream cases compare the session's
 * log lines, where writes made before a break still appear.
 */
#include "emulator/core/codec_bus.h"
#include "emulator/core/emulator_session.h"
#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuv::emu {
namespace {

using test::CodecWordPins;
using test::HexBytes;
using test::Hex;

struct PinCase {
    const char* name;
    // One byte per state: bit 0 is the clock, bit 1 the data, bits 2 and 3 the selects of codec 0
    // and codec 1, low while selected. Data is taken as the clock rises, highest bit first: seven
    // register bits, then nine value bits. In the second example 0000111 000000110 gives register
    // 7, value 6.
    std::string states; // hex
    CodecBus::Write expected;
};

class PublishedWrite : public testing::TestWithParam<PinCase> {};

TEST_P(PublishedWrite, DecodesToItsRegisterWrite)
{
    const PinCase& c = GetParam();
    CodecBus bus;
    std::vector<CodecBus::Write> writes;
    bus.Drive(HexBytes(c.states), [&](const CodecBus::Write& w) { writes.push_back(w); });
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].codec, c.expected.codec);
    EXPECT_EQ(writes[0].reg, c.expected.reg);
    EXPECT_EQ(writes[0].value, c.expected.value);
    EXPECT_EQ(bus.Register(c.expected.codec, c.expected.reg), c.expected.value);
    EXPECT_EQ(bus.Totals().badWords, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PublishedWrite,
    testing::Values(
        PinCase{"codec0_reg15_0",
                "08 08 08 08 09 08 08 09 08 08 09 08 0A 0B 0A 0A 0B 0A 0A 0B 0A 0A 0B 0A 08 09 08 08 09 08 08 09 08 08 09 "
                "08 08 09 08 08 09 08 08 09 08 08 09 08 08 09 09 0D 0D",
                {0, 15, 0}},
        PinCase{"codec1_reg7_6",
                "04 04 04 04 05 04 04 05 04 04 05 04 04 05 04 06 07 06 06 07 06 06 07 06 04 05 04 04 05 04 04 05 04 04 05 "
                "04 04 05 04 04 05 04 06 07 06 06 07 06 04 05 05 0D 0D",
                {1, 7, 6}}),
    [](const auto& i) { return std::string(i.param.name); });

// A word is 53 states: two to select, three for each of 16 bits, three to end. Eleven words make
// 583. On the wire a stream has two opening bytes, 582 states with the top bit set and one end
// byte, so two streams take 1170.
TEST(CodecBus, SetupStreamsFromTheWireFillBothRegisterFiles)
{
    const ByteString pins0 = test::CodecSetupPins(0);
    const ByteString pins1 = test::CodecSetupPins(1);
    // The pin streams built here from the bus description match the published ones.
    ASSERT_EQ(pins0.size(), 583u);
    ASSERT_EQ(Hex(ByteView(pins0).substr(0, 5)), "08 08 08 08 09");
    ASSERT_EQ(Hex(ByteView(pins0).substr(580)), "0B 0F 0F");
    ASSERT_EQ(Hex(ByteView(pins1).substr(0, 5)), "04 04 04 04 05");
    ASSERT_EQ(Hex(ByteView(pins1).substr(580)), "07 0F 0F");
    const ByteString wire = test::WireCodecStream(pins0) + test::WireCodecStream(pins1);
    ASSERT_EQ(wire.size(), 1170u);
    ASSERT_EQ(Hex(ByteView(wire).substr(0, 7)), "1B 80 88 88 88 88 89");

    EmulatorSession s;
    s.Feed(wire);
    EXPECT_EQ(s.Decoder().Totals().codecStreams, 2u);
    EXPECT_EQ(s.Bus().Totals().writes, 22u);
    EXPECT_EQ(s.Bus().Totals().badWords, 0u);
    for (const test::CodecSetupRow& r : test::kCodecSetup) {
        EXPECT_EQ(s.Bus().Register(0, static_cast<int>(r.Reg)), static_cast<int>(r.Value0)) << "codec 0 register " << r.Reg;
        EXPECT_EQ(s.Bus().Register(1, static_cast<int>(r.Reg)), static_cast<int>(r.Value1)) << "codec 1 register " << r.Reg;
    }
    // The codecs differ in register 7, which shows that the two files are kept apart.
    EXPECT_NE(s.Bus().Register(0, 7), s.Bus().Register(1, 7));
    // The setup leaves register 10 alone, and an unwritten register reads -1.
    EXPECT_EQ(s.Bus().Register(0, 10), -1);
}

TEST(CodecBus, LinesKeepTheirLevelsBetweenUnits)
{
    const ByteString pins = CodecWordPins(0, 4, 0x012);
    // Repeating state 19 gives the sender something to drop, so all of the first 20 states arrive:
    // the select and six bits. The bus must hold those bits and the low select until the second
    // unit.
    EmulatorSession s;
    // The sender drops each unit's last state; split the word across two units by hand.
    s.Feed(test::WireCodecStream(pins.substr(0, 20) + pins.substr(19, 1)));
    s.Feed(test::WireCodecStream(pins.substr(20)));
    EXPECT_EQ(s.Bus().Register(0, 4), 0x012);
}

// The session's lines for one stream (Finish() at its end).
std::vector<std::string> LinesOf(ByteView Wire)
{
    struct Lines : EmulatorSession::Observer {
        std::vector<std::string> lines;
        void OnUnitLine(const std::string& Line) override { lines.push_back(Line); }
    } out;
    EmulatorSession s(&out);
    s.Feed(Wire);
    // Without this a stream still open at the end of the input would leave no line.
    s.Finish();
    return out.lines;
}

// The states of a word, on the wire without the terminator: the stream is left open.
ByteString OpenStream(ByteView States)
{
    // The extra 0C is the state that gets dropped, which keeps the word's own last state; popping
    // the end byte then leaves the unit unfinished.
    ByteString w = test::WireCodecStream(ByteString(States) + '\x0C');
    w.pop_back();
    return w;
}

struct BrokenCase {
    const char* name;
    ByteString wire;
    std::vector<std::string> lines;
};

class BrokenStream : public testing::TestWithParam<BrokenCase> {};

// The lines follow every state as it arrives, as the processor drives them: what a broken
// stream did before the break stays done and is shown on its malformed line, and the lines
// keep the levels it left.
TEST_P(BrokenStream, DrivesTheLinesAsItsStatesArrive)
{
    EXPECT_EQ(LinesOf(GetParam().wire), GetParam().lines);
}

// Cut at state 26, this word has its select and eight bits in the first part and the other eight
// bits in the second.
const ByteString kWord4 = CodecWordPins(0, 4, 0x012);

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenStream,
    testing::Values(
        // Codec 1 selected and one bit clocked in; the next stream deselects it.
        BrokenCase{"one_bit_then_cut", HexBytes("1B 80 84 85 1B 80 8C 04"),
                   {"malformed cut-short 80", "codec 1 states => no write; 1 bad word"}},
        BrokenCase{"whole_word_cut_by_a_frame",
                   OpenStream(CodecWordPins(1, 7, 0x046)) + HexBytes("1B 00 F1 02 00 01 1B 01"),
                   {"malformed cut-short 00 => c1.r7=046", "frame F1 02 00 01 => mute on"}},
        BrokenCase{"whole_word_then_a_bad_state",
                   OpenStream(CodecWordPins(0, 15, 0)) + HexBytes("42 1B 80 8C 04"),
                   {"malformed bad-state 42 => c0.r15=000", "codec 1 states => no write"}},
        BrokenCase{"whole_word_then_1B_in_the_stream",
                   OpenStream(CodecWordPins(0, 9, 0x001)) + HexBytes("1B 04 1B 80 8C 04"),
                   {"malformed 1B-in-codec 04 => c0.r9=001", "codec 1 states => no write"}},
        BrokenCase{"word_split_by_a_broken_unit",
                   OpenStream(kWord4.substr(0, 26)) + HexBytes("1B 00 F1 02 00 00 1B 01") +
                       test::WireCodecStream(kWord4.substr(26)),
                   {"malformed cut-short 00", "frame F1 02 00 00 => mute off", "codec 26 states => c0.r4=012"}},
        BrokenCase{"word_open_at_the_end", OpenStream(CodecWordPins(0, 2, 0x1F9)),
                   {"malformed cut-short => c0.r2=1F9"}}),
    [](const auto& i) { return std::string(i.param.name); });

struct BadWordCase {
    const char* name;
    int bits;
};

class BadWord : public testing::TestWithParam<BadWordCase> {};

TEST_P(BadWord, SelectRisingAfterOtherThan16BitsWritesNothing)
{
    ByteString pins = Bytes({0x08, 0x08});
    // Each pass clocks in a one: data rises while the clock is low, then the clock rises.
    for (int i = 0; i < GetParam().bits; ++i)
        pins += Bytes({0x08, 0x0A, 0x0B});
    // Going from 0B to 0F raises codec 0's select, which ends the word and makes the bus judge its
    // bit count.
    pins += Bytes({0x0B, 0x0F, 0x0F});
    CodecBus bus;
    bus.Drive(pins);
    EXPECT_EQ(bus.Totals().writes, 0u);
    EXPECT_EQ(bus.Totals().badWords, 1u);
    for (int r = 0; r < CodecBus::kRegisters; ++r)
        EXPECT_EQ(bus.Register(0, r), -1);
}

INSTANTIATE_TEST_SUITE_P(Counts, BadWord, testing::Values(BadWordCase{"none", 0}, BadWordCase{"fifteen", 15}, BadWordCase{"seventeen", 17}),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace
} // namespace zuv::emu
