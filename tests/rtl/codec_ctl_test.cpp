// The codec control lines: every state received drives the lines from the next clock until the
// next state; the lines are idle after reset and keep the last state between units.

#include "tests/rtl/rtl_clock.h"

#include "Vzuv_codec_ctl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zuv::rtltest {
namespace {

TEST(CodecCtl, EachStateHoldsTheLinesUntilTheNextOne)
{
    Clocked<Vzuv_codec_ctl> dut("codec_ctl");
    dut->state_valid = 0;
    dut.Reset();
    dut.Tick(10);
    EXPECT_EQ(dut->lines, 0x0Cu); // idle: both codecs deselected, clock and data low
    EXPECT_EQ(dut->step, 0u);

    // The start of WriteRegister(0, 15, 0): equal states in a row are steps of their own.
    const std::vector<std::uint8_t> states = {0x08, 0x08, 0x08, 0x08, 0x09, 0x0A, 0x0B, 0x0D, 0x0D};
    std::vector<std::uint8_t> seen;
    unsigned steps = 0;
    for (const std::uint8_t s : states) {
        dut->state = s;
        dut->state_valid = 1;
        dut.Tick();
        EXPECT_EQ(dut->step, 1u);
        EXPECT_EQ(dut->lines, s);
        dut->state_valid = 0;
        dut->state = 0x0F ^ s; // what the input does between states does not matter
        for (int i = 0; i < 1066; ++i) { // one byte time at 115200 baud
            dut.Tick();
            steps += dut->step;
            ASSERT_EQ(dut->lines, s);
        }
    }
    EXPECT_EQ(steps, 0u); // no step but the states' own
    dut.Tick(5000);
    EXPECT_EQ(dut->lines, 0x0Du); // between units the last state stays
}

} // namespace
} // namespace zuv::rtltest
