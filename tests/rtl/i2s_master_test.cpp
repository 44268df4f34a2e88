// The I2S interface as master (MASTER = 1) between two codec models written out here: the ADC
// puts its words on SDIN at BCLK's falling edges, the DAC takes SDOUT at the rising ones;
// clocks, slots and word positions of the standard format, 24 bits in 32-bit slots.

#include "tests/rtl/rtl_clock.h"

#include "Vzuv_i2s.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace zuv::rtltest {
namespace {

constexpr int kFrames = 8;

TEST(I2sMaster, ClocksSlotsAndWordsBothWays)
{
    std::mt19937 rng(48000);
    std::vector<std::array<std::uint32_t, 2>> adc(kFrames + 1), dac(kFrames + 1);
    for (int f = 0; f <= kFrames; ++f) {
        for (std::size_t ch = 0; ch < 2; ++ch) {
            adc[static_cast<std::size_t>(f)][ch] = static_cast<std::uint32_t>(rng() & 0xFFFFFF);
            dac[static_cast<std::size_t>(f)][ch] = static_cast<std::uint32_t>(rng() & 0xFFFFFF);
        }
    }
    adc[1] = {0x800001, 0x7FFFFE}; // the outer bits on their own
    dac[2] = {0x800001, 0x7FFFFE};

    Clocked<Vzuv_i2s> dut("i2s");
    dut->sdin = 0;
    dut->out_left = dac[0][0];
    dut->out_right = dac[0][1];
    dut.Reset();

    int frame = -1;          // frame under way (starts when LRCLK falls)
    int slot = 0;            // BCLK periods since the last LRCLK edge
    unsigned prevBclk = 1, prevLr = 1;
    std::uint64_t lastBclkRise = 0, lastLrFall = 0;
    std::array<std::uint32_t, 2> heard{};       // what the DAC takes, this frame
    std::vector<std::array<std::uint32_t, 2>> taken; // what the core reports at frame_start
    int zeroSlotsHigh = 0;
    bool rose = false; // a BCLK rise has been seen
    while (frame < kFrames) {
        dut.Tick();
        const unsigned bclk = dut->bclk_out, lr = dut->lrclk_out;
        const std::uint64_t now = dut.Clocks();
        if (bclk && !prevBclk) { // rising: the DAC samples
            if (rose) {
                EXPECT_EQ(now - lastBclkRise, 4u) << "BCLK is clk / 4";
            }
            rose = true;
            lastBclkRise = now;
            if (frame >= 0) {
                const std::size_t ch = lr ? 1 : 0;
                if (slot >= 1 && slot <= 24)
                    heard[ch] = heard[ch] << 1 | dut->sdout;
                else
                    zeroSlotsHigh += dut->sdout;
            }
        }
        if (!bclk && prevBclk) { // falling: LRCLK may change, the ADC shifts its next bit out
            if (lr != prevLr) {
                slot = 0;
                if (!lr) {
                    if (frame >= 0) {
                        EXPECT_EQ(heard, dac[static_cast<std::size_t>(frame)]) << "DAC, frame " << frame;
                        EXPECT_EQ(now - lastLrFall, 256u) << "LRCLK is clk / 256";
                    }
                    lastLrFall = now;
                    ++frame;
                    heard = {};
                }
            } else {
                ++slot;
            }
            const std::size_t f = static_cast<std::size_t>(frame < 0 ? 0 : frame);
            const std::uint32_t word = adc[f][lr ? 1 : 0];
            dut->sdin = slot >= 1 && slot <= 24 ? (word >> (24 - slot)) & 1 : 0;
        } else if (lr != prevLr) {
            ADD_FAILURE() << "LRCLK changed away from a falling BCLK edge";
        }
        if (dut->frame_start) {
            taken.push_back({dut->in_left, dut->in_right});
            // The words for the frame that begins at the next edge.
            dut->out_left = dac[static_cast<std::size_t>(frame + 1)][0];
            dut->out_right = dac[static_cast<std::size_t>(frame + 1)][1];
        }
        prevBclk = bclk;
        prevLr = lr;
    }
    EXPECT_EQ(zeroSlotsHigh, 0);
    // Every frame received in full is handed on at its last clock, in order.
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(kFrames));
    for (std::size_t f = 0; f < taken.size(); ++f)
        EXPECT_EQ(taken[f], adc[f]) << "ADC, frame " << f;
}

} // namespace
} // namespace zuv::rtltest
