// The board top's netlist (the bitstream's synthesis of zuv_top_up5k, its PLL run by a model)
// beside its RTL from power-on: the reset held while the PLL locks and for 2^16 clocks after,
// loads, mute and its LED, the button's reset and what follows it, every pin on every edge.

#include "Vgate_zuv_top_up5k.h"
#include "Vgold_zuv_top_up5k.h"
#include "zuv_top_up5k_pins.h"

#include "tests/gate/bench.h"
#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zuv::gate {
namespace {

using test::HexBytes;
using TopPairRtl = Lockstep<zuv_top_up5k_pins, Vgold_zuv_top_up5k, Vgate_zuv_top_up5k>;

constexpr double kClocksPerBit = 12375000.0 / 115200.0; // the top's system clock behind the PLL
constexpr std::uint64_t kHoldClocks = 1u << 16;

TEST(GateTop, PowerOnLoadsMuteAndTheButtonAgree)
{
    Bench<TopPairRtl> bench("clk_in", kClocksPerBit, 5);
    const int mute_led = TopPairRtl::Output("led_mute_n");
    ASSERT_NE(mute_led, TopPairRtl::kNoPin);
    // Power-on: the codecs' clocks start while the design is still held in reset; a unit sent
    // then is lost alike in both.
    ASSERT_TRUE(bench.Run(500)) << bench.Mismatch();
    bench.CodecClocks(true);
    bench.Send(test::DefaultLowPassWire());
    ASSERT_TRUE(bench.Run(kHoldClocks + 2000)) << bench.Mismatch();

    std::vector<StereoSample> frames;
    for (int i = 0; i < 120; ++i)
        frames.push_back({(i * 700001) % 8388607 - 4194304, 8388607 - (i * 65537) % 16777215});
    bench.Audio(frames);
    bench.Send(test::ResetBlockWire() + test::DefaultLowPassWire() + HexBytes("1B 00 F1 02 00 01 1B 01"));
    ASSERT_TRUE(bench.RunUntilSent()) << bench.Mismatch();
    EXPECT_EQ(bench.Pins().Gold(mute_led), 0u) << "the mute LED lights (low) once muted";
    bench.Send(HexBytes("1B 00 F1 02 00 00 1B 01"));
    ASSERT_TRUE(bench.RunUntilSent()) << bench.Mismatch();
    EXPECT_EQ(bench.Pins().Gold(mute_led), 1u);

    // The button: pressed for a while (with a load on the line), released, the hold again.
    bench.Send(HexBytes("1B 00 F1 02 00 01 1B 01"));
    ASSERT_TRUE(bench.Run(300)) << bench.Mismatch();
    bench.Button(true);
    ASSERT_TRUE(bench.Run(1500)) << bench.Mismatch();
    bench.Button(false);
    ASSERT_TRUE(bench.Run(kHoldClocks + 500)) << bench.Mismatch();
    bench.Audio(frames);
    bench.Send(test::FilterLoadWire(0x7FFFFFFF, 0x7FFFFFFF, 0, 0x7FFFFFFF, -0x7FFFFFFF - 1));
    ASSERT_TRUE(bench.RunUntilSent()) << bench.Mismatch();
    ASSERT_TRUE(bench.Run(256 * 40)) << bench.Mismatch();
}

} // namespace
} // namespace zuv::gate
