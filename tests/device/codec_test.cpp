// Pin-state streams of the codec control bus.
#include "device/codec_interface.h"
#include "tests/support/wire_bytes.h"
#include "tests/support/pty_fixture.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::Hex;
using test::HexBytes;

struct WriteCase {
    const char* name;
    std::uint8_t codec, reg;
    std::uint16_t value;
    // The two opening states, sixteen groups of three and a closing group make 53. Each group of
    // three is one bit, highest first: clock low with the old data level, then the new data level,
    // then clock high. On codec 0 a 1 that follows a 0 is 08 0A 0B, and a further 1 is 0A 0A 0B.
    const char* states; // as published, grouped by step
};

class CodecWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CodecWrite, GivesThePublishedStates)
{
    const WriteCase& c = GetParam();
    TCodecInterface codec;
    const ByteString got = codec.WriteRegister(c.codec, c.reg, c.value);
    // The published text has bars between its steps, so it is parsed and printed again to take the
    // same plain form as the stream.
    EXPECT_EQ(Hex(got), Hex(HexBytes(c.states)));
    EXPECT_EQ(got.size(), 53u);
}

// The sixteen bits are seven of register, then nine of value. Register 7 with value 6 is 0000111
// 000000110: four low groups, three high, six low, two high, one low. In the out-of-range rows
// 0x87 keeps 7, 0x406 keeps 6 and 0xFE00 keeps 0.
INSTANTIATE_TEST_SUITE_P(
    Published, CodecWrite,
    ::testing::Values(
        WriteCase{"codec0_reg15_0", 0, 15, 0,
                  "08 08 | 08 08 09 | 08 08 09 | 08 08 09 | 08 0A 0B | 0A 0A 0B | 0A 0A 0B | 0A 0A 0B | 0A 08 09 | "
                  "08 08 09 | 08 08 09 | 08 08 09 | 08 08 09 | 08 08 09 | 08 08 09 | 08 08 09 | 08 08 09 | 09 0D 0D"},
        WriteCase{"codec1_reg7_6", 1, 7, 6,
                  "04 04 | 04 04 05 | 04 04 05 | 04 04 05 | 04 04 05 | 04 06 07 | 06 06 07 | 06 06 07 | 06 04 05 | "
                  "04 04 05 | 04 04 05 | 04 04 05 | 04 04 05 | 04 04 05 | 04 06 07 | 06 06 07 | 06 04 05 | 05 0D 0D"},
        // Out-of-range arguments: codec above 1 is codec 1, only Reg's low 7 and Value's low 9 bits count.
        WriteCase{"codec2_is_codec1", 2, 7, 6,
                  "04 04 | 04 04 05 | 04 04 05 | 04 04 05 | 04 04 05 | 04 06 07 | 06 06 07 | 06 06 07 | 06 04 05 | "
                  "04 04 05 | 04 04 05 | 04 04 05 | 04 04 05 | 04 04 05 | 04 06 07 | 06 06 07 | 06 04 05 | 05 0D 0D"},
        WriteCase{"codec255_reg135_value0x406", 255, 0x87, 0x406,
                  "04 04 | 04 04 05 | 04 04 05 | 04 04 05 | 04 04 05 | 04 06 07 | 06 06 07 | 06 06 07 | 06 04 05 | "
                  "04 04 05 | 04 04 05 | 04 04 05 | 04 04 05 | 04 04 05 | 04 06 07 | 06 06 07 | 06 04 05 | 05 0D 0D"},
        WriteCase{"reg0x8F_is_reg15", 0, 0x8F, 0xFE00,
                  "08 08 | 08 08 09 | 08 08 09 | 08 08 09 | 08 0A 0B | 0A 0A 0B | 0A 0A 0B | 0A 0A 0B | 0A 08 09 | "
                  "08 08 09 | 08 08 09 | 08 08 09 | 08 08 09 | 08 08 09 | 08 08 09 | 08 08 09 | 08 08 09 | 09 0D 0D"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every word of the bus, both codecs, against the step table of the write.
TEST(CodecWriteSweep, EveryStateFollowsTheStepTable)
{
    // Steps of 9 and 37 give registers 0 to 126 and values 0 to 999, 840 words over both codecs.
    // From 518 upwards a value no longer fits nine bits, so both sides must drop the tenth bit
    // alike.
    TCodecInterface codec;
    for (int c = 0; c <= 1; ++c)
        for (unsigned reg = 0; reg < 128; reg += 9)
            for (unsigned value = 0; value < 0x400; value += 37) {
                const ByteString got = codec.WriteRegister(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(reg),
                                                           static_cast<std::uint16_t>(value));
                ASSERT_EQ(Hex(got), Hex(test::CodecWordPins(c, reg, value)))
                    << "codec " << c << " reg " << reg << " value " << value;
            }
}

TEST(CodecWriteSweep, TwoEqualWritesGiveEqualResults)
{
    TCodecInterface codec;
    // Both writes use one object: a stream or pin level surviving the first call would make the
    // second result longer or different.
    const ByteString first = codec.WriteRegister(0, 4, 0x12);
    EXPECT_EQ(Hex(codec.WriteRegister(0, 4, 0x12)), Hex(first));
}

struct SetupCase {
    const char* name;
    ByteString (*stream)();
    int codec;
    const char* head;
    const char* tail;
};

class CodecSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(CodecSetup, Has583StatesWithThePublishedEnds)
{
    const SetupCase& c = GetParam();
    const ByteString got = c.stream();
    // 583 is eleven times the 53 states of a single write. The size is asserted first because the
    // tail is taken at the fixed offset 580.
    ASSERT_EQ(got.size(), 583u);
    EXPECT_EQ(Hex(got.substr(0, 5)), c.head);
    EXPECT_EQ(Hex(got.substr(580)), c.tail);
    // The ends alone would still match with a wrong word in the middle, so the whole stream is
    // compared as well.
    EXPECT_EQ(Hex(got), Hex(test::CodecSetupPins(c.codec)));
}

INSTANTIATE_TEST_SUITE_P(Published, CodecSetup,
                         ::testing::Values(SetupCase{"codec0", &CodecSetupStream0, 0, "08 08 08 08 09", "0B 0F 0F"},
                                           SetupCase{"codec1", &CodecSetupStream1, 1, "04 04 04 04 05", "07 0F 0F"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The builder's own rules: every line operation appends, Clear keeps the levels, TakeStream
// resets them without appending.
TEST(CodecBuilder, LineOperationsAppendAndTakeStreamResets)
{
    // In a state, 01 is the clock, 02 the data, 04 the select of codec 0 and 08 that of codec 1.
    // Idle is both selects high with clock and data low, hence 0C.
    TCodecInterfaceBuilder b;
    b.Hold();          // idle 0C
    b.Select0Low();    // 08
    b.Select0Low();    // 08 again: appended though unchanged
    b.DataHigh();      // 0A
    b.ClockHigh();     // 0B
    b.Select1Low();    // 03
    b.Select1High();   // 0B
    b.ClockLow();      // 0A
    b.DataLow();       // 08
    b.Select0High();   // 0C
    EXPECT_EQ(Hex(b.TakeStream()), "0C 08 08 0A 0B 03 0B 0A 08 0C");
    b.DataHigh();
    // DataHigh has already appended an 0E. Clear drops it, so the single 0E expected below comes
    // from Hold.
    b.Clear();
    b.Hold(); // the data level survives Clear
    EXPECT_EQ(Hex(b.TakeStream()), "0E");
    // The stream just taken ended with data high, so 0C here, not 0E, shows that the level was
    // reset.
    b.Hold(); // idle again after TakeStream
    EXPECT_EQ(Hex(b.TakeStream()), "0C");
    EXPECT_EQ(b.TakeStream().size(), 0u);
}

} // namespace
} // namespace zuv
