// The I2S interface as slave (the default) beside a codec written out here that is the master:
// it makes BCLK = MCLK / 4 and LRCLK = MCLK / 256 from the design's clock, at any of the four
// phases a BCLK period can have against it, changes LRCLK and its ADC bit after BCLK falls and
// takes the DAC bit when BCLK rises (standard I2S, 24 data bits from the second BCLK of a slot).
// The clocks start in the middle of a frame, stop in the middle of one and start again, and
// LRCLK glitches once; the words handed on, the words sent and the dropped frames are checked
// against what the format and the design's frame rule give.

#include "tests/rtl/rtl_clock.h"

#include "Vzuv_i2s.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace zuv::rtltest {
namespace {

using Words = std::array<std::uint32_t, 2>;

// The master codec: its phase counts MCLK periods while its clocks run.
struct Codec {
    std::uint64_t phase = 0;
    bool running = false;
    bool glitch = false;          // LRCLK inverted while set
    bool bclk = true, lrclk = true, sdin = false; // lines (pulled up while nothing drives them)
    std::map<std::uint64_t, Words> adc;           // frame -> words the ADC sends
    std::map<std::uint64_t, Words> heard;         // frame -> words the DAC took

    std::uint64_t Frame() const { return phase >> 8; }
    // After a clock edge: the lines for the next one; the DAC takes Sdout when BCLK rises.
    void Step(bool Sdout)
    {
        if (!running)
            return;
        ++phase;
        const unsigned slot = (phase >> 2) & 31;
        const bool right = ((phase >> 7) & 1) != 0;
        const bool newBclk = ((phase >> 1) & 1) != 0;
        if (newBclk && !bclk && slot >= 1 && slot <= 24) {
            std::uint32_t& w = heard[Frame()][right ? 1 : 0];
            w = w << 1 | (Sdout ? 1u : 0u);
        }
        if (!newBclk && bclk) {
            lrclk = right != glitch;
            const std::uint32_t word = adc[Frame()][right ? 1 : 0];
            sdin = slot >= 1 && slot <= 24 && ((word >> (24 - slot)) & 1) != 0;
        }
        bclk = newBclk;
    }
};

class I2sSlave : public ::testing::TestWithParam<int> {
protected:
    void Clock()
    {
        dut->bclk_in = codec.bclk;
        dut->lrclk_in = codec.lrclk;
        dut->sdin = codec.sdin;
        dut.Tick();
        codec.Step(dut->sdout != 0);
        if (dut->frame_start) {
            starts.push_back({codec.Frame(), {dut->in_left, dut->in_right}});
            sent[codec.Frame()] = {dut->out_left, dut->out_right}; // taken at this frame's start
            const Words next{static_cast<std::uint32_t>(rng() & 0xFFFFFF), static_cast<std::uint32_t>(rng() & 0xFFFFFF)};
            dut->out_left = next[0];
            dut->out_right = next[1];
            lastStart = codec.Frame();
        }
    }
    void RunTo(std::uint64_t Phase)
    {
        while (codec.phase < Phase)
            Clock();
    }
    void Idle(int Clocks)
    {
        for (int i = 0; i < Clocks; ++i)
            Clock();
    }

    Clocked<Vzuv_i2s> dut{"i2s_slave"};
    Codec codec;
    std::mt19937 rng{48000};
    struct Start {
        std::uint64_t frame; // the codec's frame when frame_start came
        Words words;
    };
    std::vector<Start> starts;
    std::map<std::uint64_t, Words> sent;
    std::uint64_t lastStart = ~0ull;
};

TEST_P(I2sSlave, WaitsStartsStopsAndRecovers)
{
    for (std::uint64_t f = 0; f < 20; ++f)
        codec.adc[f] = {static_cast<std::uint32_t>(rng() & 0xFFFFFF), static_cast<std::uint32_t>(rng() & 0xFFFFFF)};
    codec.adc[3] = {0x800001, 0x7FFFFE}; // the outer bits on their own
    dut->out_left = 0x123456;
    dut->out_right = 0x654321;
    dut.Reset();

    // No clocks yet: lines held high, then low. Nothing is sent or handed on.
    for (const bool level : {true, false}) {
        codec.bclk = codec.lrclk = codec.sdin = level;
        for (int i = 0; i < 600; ++i) {
            Clock();
            ASSERT_EQ(dut->sdout, 0);
            ASSERT_EQ(dut->frame_start, 0);
            ASSERT_EQ(dut->clocks_running, 0);
        }
    }

    // Codec 0 becomes master in the middle of frame 0's right channel, at this test's phase.
    codec.phase = 200 + static_cast<std::uint64_t>(GetParam());
    codec.bclk = ((codec.phase >> 1) & 1) != 0;
    codec.lrclk = ((codec.phase >> 7) & 1) != 0;
    codec.running = true;
    RunTo(7 * 256 + 100); // into frame 7's left channel
    EXPECT_EQ(dut->clocks_running, 1);
    EXPECT_EQ(dut->frames_dropped, 0u) << "a start is no dropped frame";

    // The clocks stop for a while in the middle of frame 7.
    codec.running = false;
    Idle(40);
    EXPECT_EQ(dut->clocks_running, 0);
    EXPECT_EQ(dut->frames_dropped, 1u) << "the frame under way is lost";
    Idle(400);
    EXPECT_EQ(dut->sdout, 0);
    lastStart = ~0ull; // what was taken before the stop is not sent after it

    // They start again where they were; frame 12's left channel gets an LRCLK pulse of one BCLK.
    codec.running = true;
    RunTo(12 * 256 + 40);
    codec.glitch = true;
    RunTo(12 * 256 + 44);
    codec.glitch = false;
    RunTo(17 * 256 + 8);

    // Handed on: every frame received whole, at the start of the next one, and no other. Frame 0
    // was begun before the clocks and frame 7 cut by the stop; after the restart frame 8 is the
    // first begun; the pulse breaks frame 12 into two, neither whole.
    std::vector<std::uint64_t> expected{2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 14, 15, 16, 17};
    ASSERT_EQ(starts.size(), expected.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i].frame, expected[i]) << "start " << i;
        EXPECT_EQ(starts[i].words, codec.adc[starts[i].frame - 1]) << "ADC, frame " << starts[i].frame - 1;
    }
    EXPECT_EQ(dut->frames_dropped, 3u);

    // Sent: in frame F the words taken at its start when the design handed a frame on at the
    // frame start before (the filter's results), else silence: after the first frames, after the
    // restart (frame 8) and after the broken frame (13). Frames 7 and 12 are not whole.
    std::map<std::uint64_t, bool> handedOn;
    for (const Start& s : starts)
        handedOn[s.frame] = true;
    for (std::uint64_t f = 1; f < 17; ++f) {
        if (f == 7 || f == 12)
            continue;
        const bool results = handedOn[f - 1] && f != 8 && f != 13;
        ASSERT_TRUE(!results || sent.count(f) != 0) << "nothing taken at frame " << f;
        const Words want = results ? sent[f] : Words{};
        EXPECT_EQ(codec.heard[f], want) << "DAC, frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(BclkPhase, I2sSlave, ::testing::Values(0, 1, 2, 3));

} // namespace
} // namespace zuv::rtltest
