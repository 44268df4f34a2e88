// The hand-written wire builders of the test support agree with the published examples, so a
// test that builds its expected bytes with them is checked against literal values too.
#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zuv::test {
namespace {

struct BuiltCase {
    const char* name;
    ByteString built;
    const char* published;
};

class Builder : public ::testing::TestWithParam<BuiltCase> {};

TEST_P(Builder, GivesThePublishedBytes)
{
    // Compared as hex text, so a mismatch prints both byte sequences in readable form.
    EXPECT_EQ(Hex(GetParam().built), GetParam().published);
}

// The less obvious numbers: the last pin state is sent as a bare 04, so 0C 08 09 becomes 8C 88 04.
// Slot 27 gives 500 + 1B = 51B, whose low byte 1B must be doubled; substr(28) skips the
// coefficient frame before it (2 + 4 + 20 + 2 bytes). One codec unit is 2 + 582 + 1 = 585 bytes,
// so codec 0 ends at offsets 582 to 584 and codec 1 starts at 585.
INSTANTIATE_TEST_SUITE_P(
    Published, Builder,
    ::testing::Values(
        BuiltCase{"MuteFrame", WireFrame(Bytes({0xF1, 0x02, 0x00, 0x01})), "1B 00 F1 02 00 01 1B 01"},
        BuiltCase{"EscapedFrame", WireFrame(Bytes({0xF1, 0x1B, 0x00})), "1B 00 F1 1B 1B 00 1B 01"},
        BuiltCase{"ThreeStates", WireCodecStream(Bytes({0x0C, 0x08, 0x09})), "1B 80 8C 88 04"},
        BuiltCase{"OneState", WireCodecStream(Bytes({0x0C})), "1B 80 04"},
        BuiltCase{"NoState", WireCodecStream(ByteString()), ""},
        BuiltCase{"MinusOne", LongWord(0xFFFFFFFFu), "FF FF FF FF"},
        BuiltCase{"Escape", LongWord(0x1B), "1B 00 00 00"},
        BuiltCase{"UnitLoad", FilterLoadWire(0x01000000, 0, 0, 0, 0),
                  "1B 00 F1 00 20 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 1B 01 "
                  "1B 00 F1 00 20 20 00 05 00 00 1B 01"},
        BuiltCase{"Slot27", FilterLoadWire(0, 0, 0, 0, 0, 27).substr(28), "1B 00 F1 00 20 20 1B 1B 05 00 00 1B 01"},
        BuiltCase{"DefaultLoad",
                  FilterLoadWire(kDefaultLowPass[0], kDefaultLowPass[1], kDefaultLowPass[2], kDefaultLowPass[3],
                                 kDefaultLowPass[4]),
                  "1B 00 F1 00 20 00 82 D2 02 00 04 A5 05 00 82 D2 02 00 61 15 D4 01 97 A0 20 FF 1B 01 "
                  "1B 00 F1 00 20 20 00 05 00 00 1B 01"},
        BuiltCase{"DefaultLiteral", DefaultLowPassWire(),
                  "1B 00 F1 00 20 00 82 D2 02 00 04 A5 05 00 82 D2 02 00 61 15 D4 01 97 A0 20 FF 1B 01 "
                  "1B 00 F1 00 20 20 00 05 00 00 1B 01"},
        BuiltCase{"CodecZeroStarts", InitCodecsWire().substr(0, 7), "1B 80 88 88 88 88 89"},
        BuiltCase{"CodecZeroEnds", InitCodecsWire().substr(582, 3), "8B 8F 04"},
        BuiltCase{"CodecOneStarts", InitCodecsWire().substr(585, 7), "1B 80 84 84 84 84 85"},
        BuiltCase{"CodecOneEnds", InitCodecsWire().substr(1167), "87 8F 04"}),
    [](const auto& Info) { return std::string(Info.param.name); });

TEST(CodecPins, OneWriteIsFiftyThreeStatesAndTheSetUpFiveHundredEightyThree)
{
    // One write is 2 states of select, 16 bits of 3 states and 3 closing states: 53. Eleven
    // registers make 583, and two units of 585 bytes make 1170.
    EXPECT_EQ(CodecWordPins(0, 15, 0).size(), 53u);
    EXPECT_EQ(CodecSetupPins(0).size(), 583u);
    EXPECT_EQ(CodecSetupPins(1).size(), 583u);
    EXPECT_EQ(InitCodecsWire().size(), 1170u);
}

TEST(HexText, ReadsBackWhatItWritesAndRefusesBadText)
{
    // Lower-case digits and '|' are accepted on reading; Hex writes upper case with single spaces.
    EXPECT_EQ(Hex(HexBytes("1b 00 | F1")), "1B 00 F1");
    EXPECT_EQ(HexBytes(""), ByteString());
    // The lone 0 is noticed only after the loop, as a leftover half byte; the G below is refused
    // at once.
    EXPECT_THROW(HexBytes("1B 0"), std::invalid_argument);
    EXPECT_THROW(HexBytes("1G"), std::invalid_argument);
}

} // namespace
} // namespace zuv::test
