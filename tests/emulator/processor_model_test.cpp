/*
 * Feeds hand-written wire bytes to an EmulatorSession and checks what its ProcessorModel then
 * holds: registers, filter slots, the mute flag and the counters. Bytes go in through Feed and the
 * model is read back through Processor(); one test skips the wire and gives ApplyFrame bare
 * payloads, so that it can choose the slot layout. Two tables of cut-off and ignored frames show
 * that these leave the mute flag and register 2000 untouched. The last test reads the text lines
 * the session hands to its observer.
 */
#include "emulator/core/emulator_session.h"
#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zuv::emu {
namespace {

using test::HexBytes;
using test::WireFrame;

// The default filter of the panel (low pass, note 80, resonance 0.2) as published.
constexpr Q24Coeffs kDefaultLowPass{184962, 369924, 184962, 30676321, -14638953};

// The wire helper takes the coefficients first and the slot last, the reverse of the order here.
ByteString LoadFilterWire(std::uint8_t Slot, const Q24Coeffs& c)
{
    return test::FilterLoadWire(c.B0, c.B1, c.B2, c.A1, c.A2, Slot);
}

// Keeps the session's lines in order of arrival. The session is given a pointer to it, so the
// tests declare it first and it outlives the session.
class Lines : public EmulatorSession::Observer {
public:
    std::vector<std::string> lines;
    void OnUnitLine(const std::string& Line) override { lines.push_back(Line); }
};

TEST(ProcessorModel, ResetBlockFillsRegistersZeroToFour)
{
    EmulatorSession s;
    // The start register is sent high byte first, the words low byte first: after F1 00 and
    // register 00 00, the second word 00 08 11 10 reads as 10110800.
    s.Feed(HexBytes("1B 00 F1 00 00 00 00 00 00 10 00 08 11 10 00 10 22 10 00 18 33 10 00 00 00 01 1B 01"));
    const ProcessorModel& p = s.Processor();
    const std::uint32_t expected[] = {0x10000000, 0x10110800, 0x10221000, 0x10331800, 0x01000000};
    for (std::uint16_t r = 0; r < 5; ++r)
        EXPECT_EQ(p.Register(r), expected[r]) << "register " << r;
    // The register after the block stays zero, so the write ended with its fifth word.
    EXPECT_EQ(p.Register(5), 0u);
    EXPECT_EQ(p.Totals().resets, 1u);
    EXPECT_FALSE(p.Muted());
}

TEST(ProcessorModel, BlockWriteAdvancesOneRegisterPerWord)
{
    EmulatorSession s;
    // 01 00 is register 0100, while 11 00 00 00 is the value 11.
    s.Feed(HexBytes("1B 00 F1 00 01 00 11 00 00 00 22 00 00 00 33 00 00 00 1B 01"));
    EXPECT_EQ(s.Processor().Register(0x0100), 0x11u);
    EXPECT_EQ(s.Processor().Register(0x0101), 0x22u);
    EXPECT_EQ(s.Processor().Register(0x0102), 0x33u);
    // From FFFF the next word lands in 0000.
    s.Feed(HexBytes("1B 00 F1 00 FF FF 01 00 00 00 02 00 00 00 1B 01"));
    EXPECT_EQ(s.Processor().Register(0xFFFF), 1u);
    EXPECT_EQ(s.Processor().Register(0x0000), 2u);
}

struct SlotCase {
    const char* name;
    std::uint8_t slot;
    Q24Coeffs coeffs;
};

// Runs the same load and checks for each row of the table below.
class SlotCommit : public testing::TestWithParam<SlotCase> {};

TEST_P(SlotCommit, FiveWordsThenCommitWordLoadTheSlot)
{
    const SlotCase& c = GetParam();
    Lines lines;
    EmulatorSession s(&lines);
    s.Feed(LoadFilterWire(c.slot, c.coeffs));
    EXPECT_EQ(s.Processor().Slot(c.slot), c.coeffs);
    // A load into another slot must leave slot 0 empty; for slot 0 itself this would contradict
    // the check above.
    if (c.slot != 0) {
        EXPECT_EQ(s.Processor().Slot(0), Q24Coeffs{});
    }
    EXPECT_EQ(s.Processor().Totals().commits, 1u);
    // One line for the frame with the five words and one for the frame with the commit word.
    ASSERT_EQ(lines.lines.size(), 2u);
}

// In Q24, 1 << 24 is 1.0 and -16777216 is -1.0. Slot 27 is 1B, so the third row puts the byte that
// is doubled on the wire into both the coefficients and the commit word.
INSTANTIATE_TEST_SUITE_P(Loads, SlotCommit,
                         testing::Values(SlotCase{"default_low_pass", 0, kDefaultLowPass},
                                         SlotCase{"b0_one", 0, {1 << 24, 0, 0, 0, 0}},
                                         SlotCase{"slot_27_minus_one_and_1B", 27, {-1, 0x1B, 0, 0x1B1B1B1B, -16777216}}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(ProcessorModel, CommitWordOtherThan0x500PlusSlotCommitsNothing)
{
    EmulatorSession s;
    // Puts a nonzero word into register 2000 first, so that a wrong commit would show in slot 0.
    s.Feed(WireFrame(HexBytes("F1 00 20 00 01 00 00 00")));
    // 00 06 00 00 is the word 0600 for register 2020; a commit of slot 0 would be 0500.
    s.Feed(WireFrame(HexBytes("F1 00 20 20 00 06 00 00")));
    EXPECT_EQ(s.Processor().Slot(0), Q24Coeffs{});
    EXPECT_EQ(s.Processor().Totals().unknownCommand, 1u);
}

TEST(ProcessorModel, ALayoutHoldsItsSlotsAloneAndRunsItsRunningSlot)
{
    // Two slots, 0 and 1, with slot 1 as the running one.
    ProcessorModel m(ProcessorModel::Layout{2, 1});
    // ApplyFrame takes the payload as it is after decoding, without markers and with 1B single.
    // The words read 01000000, FFFFFFFF (-1), 1B, 0 and 0.
    const ByteString coeffs = HexBytes("F1 00 20 00 00 00 00 01 FF FF FF FF 1B 00 00 00 00 00 00 00 00 00 00 00");
    m.ApplyFrame(coeffs);
    // 01 05 00 00 is 0501, that is 0500 plus slot 1.
    m.ApplyFrame(HexBytes("F1 00 20 20 01 05 00 00"));
    const Q24Coeffs loaded{0x01000000, -1, 0x1B, 0, 0};
    EXPECT_EQ(m.Slot(1), loaded);
    EXPECT_EQ(m.Running(), loaded);
    EXPECT_EQ(m.Slot(0), Q24Coeffs{});

    // Slot 5 is not held: counted as a commit, kept nowhere, the running slot as it was.
    const ProcessorModel::Result r = m.ApplyFrame(HexBytes("F1 00 20 20 05 05 00 00"));
    // The result names the slot as it was sent, even though the layout does not hold it.
    EXPECT_EQ(r.committedSlot, std::optional<std::uint8_t>(5));
    EXPECT_FALSE(m.Holds(5));
    // Reading a slot that is not held gives zero coefficients.
    EXPECT_EQ(m.Slot(5), Q24Coeffs{});
    EXPECT_EQ(m.Running(), loaded);
    EXPECT_EQ(m.Totals().commits, 2u);
}

TEST(ProcessorModel, MuteOnAndOff)
{
    EmulatorSession s;
    // The last payload byte is the flag. Mute goes on first, so that the second frame has
    // something to turn off.
    s.Feed(HexBytes("1B 00 F1 02 00 01 1B 01"));
    EXPECT_TRUE(s.Processor().Muted());
    s.Feed(HexBytes("1B 00 F1 02 00 00 1B 01"));
    EXPECT_FALSE(s.Processor().Muted());
}

// A frame without its end marker changes nothing, whatever breaks it off.
struct CutCase {
    const char* name;
    std::string wire;
};

class CutFrame : public testing::TestWithParam<CutCase> {};

TEST_P(CutFrame, ChangesNothing)
{
    EmulatorSession s;
    s.Feed(HexBytes(GetParam().wire));
    // Some rows simply stop inside a frame; Finish tells the session that nothing more will come.
    s.Finish();
    EXPECT_FALSE(s.Processor().Muted());
    EXPECT_EQ(s.Processor().Slot(0), Q24Coeffs{});
    EXPECT_EQ(s.Processor().Register(0x2000), 0u);
    // The coefficient frames in the commit rows are cut as well, so not even they may count as a
    // write.
    EXPECT_EQ(s.Processor().Totals().blockWrites, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CutFrame,
    testing::Values(CutCase{"mute_at_end_of_input", "1B 00 F1 02 00 01"},
                    CutCase{"mute_cut_by_next_frame_start", "1B 00 F1 02 00 01 1B 00"},
                    CutCase{"mute_cut_by_codec_stream", "1B 00 F1 02 00 01 1B 80 04"},
                    CutCase{"mute_with_unpaired_1B", "1B 00 F1 02 00 01 1B 02 1B 01"},
                    CutCase{"commit_cut", "1B 00 F1 00 20 00 01 00 00 00 1B 00 F1 00 20 20 00 05 00 00 1B 80 04"},
                    CutCase{"coefficients_cut_then_commit_cut", "1B 00 F1 00 20 00 01 00 00 00 1B 00 F1 00 20 20 00 05 00 00"}),
    [](const auto& i) { return std::string(i.param.name); });

struct IgnoredCase {
    const char* name;
    std::string wire;
    // A pointer to member lets one test body check a different counter for each row.
    std::uint64_t ProcessorModel::Counts::*counter;
};

class IgnoredFrame : public testing::TestWithParam<IgnoredCase> {};

TEST_P(IgnoredFrame, IsCountedAndChangesNothing)
{
    const IgnoredCase& c = GetParam();
    EmulatorSession s;
    s.Feed(HexBytes(c.wire));
    // The counter must be exactly 1, so a frame is not counted twice under the same heading.
    EXPECT_EQ(s.Processor().Totals().*(c.counter), 1u);
    EXPECT_FALSE(s.Processor().Muted());
    // The write rows with a full address aim at register 2000, so a partly applied write would
    // show here.
    EXPECT_EQ(s.Processor().Register(0x2000), 0u);
    EXPECT_EQ(s.Processor().Totals().blockWrites, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, IgnoredFrame,
    testing::Values(IgnoredCase{"other_address_mute", "1B 00 22 02 00 01 1B 01", &ProcessorModel::Counts::otherAddress},
                    IgnoredCase{"unassigned_address_write", "1B 00 00 00 20 00 01 00 00 00 1B 01", &ProcessorModel::Counts::otherAddress},
                    IgnoredCase{"unknown_command", "1B 00 F1 07 00 01 1B 01", &ProcessorModel::Counts::unknownCommand},
                    IgnoredCase{"mute_too_short", "1B 00 F1 02 00 1B 01", &ProcessorModel::Counts::badLength},
                    IgnoredCase{"mute_flag_02", "1B 00 F1 02 00 02 1B 01", &ProcessorModel::Counts::badLength},
                    IgnoredCase{"write_partial_word", "1B 00 F1 00 20 00 01 00 00 1B 01", &ProcessorModel::Counts::badLength},
                    IgnoredCase{"write_without_address", "1B 00 F1 00 20 1B 01", &ProcessorModel::Counts::badLength},
                    IgnoredCase{"empty_frame", "1B 00 1B 01", &ProcessorModel::Counts::badLength}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(EmulatorSession, UnitLines)
{
    Lines lines;
    EmulatorSession s(&lines);
    s.Feed(HexBytes("1B 00 F1 02 00 01 1B 01"));
    // Commits slot 0 before a coefficient has been written, hence the five zeros in its line.
    s.Feed(HexBytes("1B 00 F1 00 20 20 00 05 00 00 1B 01"));
    s.Feed(HexBytes("1B 00 22 02 00 01 1B 01"));
    s.Feed(HexBytes("1B 00 F1 00 00 00 00 00 00 10 00 08 11 10 00 10 22 10 00 18 33 10 00 00 00 01 1B 01"));
    s.Feed(HexBytes("1B 42"));
    // Two states are too few to make up a codec write, so the line says "no write".
    s.Feed(HexBytes("1B 80 8C 88 04"));
    // One line per Feed above. The two adjacent literals of the reset frame join into a single
    // string.
    const std::vector<std::string> expected = {
        "frame F1 02 00 01 => mute on",
        "frame F1 00 20 20 00 05 00 00 => write 2020 x1: 00000500; slot 0 = 0 0 0 0 0",
        "frame 22 02 00 01 => ignored: address 22",
        "frame F1 00 00 00 00 00 00 10 00 08 11 10 00 10 22 10 00 18 33 10 00 00 00 01 => write 0000 x5: 10000000 "
        "10110800 10221000 10331800 01000000; reset",
        "malformed unknown-kind 42",
        "codec 2 states => no write",
    };
    EXPECT_EQ(lines.lines, expected);
}

} // namespace
} // namespace zuv::emu
