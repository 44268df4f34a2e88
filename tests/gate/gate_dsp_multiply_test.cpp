// The filter's 32 x 24 multiply as synth_ice40 -dsp maps it to the DSP blocks (Yosys' SB_MAC16
// model), against the RTL and against the exact product, on every pair of values at the edges
// of the operands and of the DSP blocks' 16-bit halves, and on random pairs.

#include "Vgate_zuv_dsp_multiply.h"
#include "Vgold_zuv_dsp_multiply.h"
#include "zuv_dsp_multiply_pins.h"

#include "tests/gate/lockstep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace zuv::gate {
namespace {

using Pins = zuv_dsp_multiply_pins;
using Pair = Lockstep<Pins, Vgold_zuv_dsp_multiply, Vgate_zuv_dsp_multiply>;

// Values at the ends of a signed field of Bits bits and of its 16-bit halves: 0, +-1, powers
// of two and their neighbours, the extremes, alternating bits.
std::vector<std::int64_t> EdgeValues(int Bits)
{
    const std::int64_t max = (std::int64_t{1} << (Bits - 1)) - 1, min = -max - 1;
    std::vector<std::int64_t> out{0, 1, -1, max, min, max - 1, min + 1};
    for (int k = 1; k < Bits - 1; ++k)
        for (const std::int64_t v : {std::int64_t{1} << k, (std::int64_t{1} << k) - 1, -(std::int64_t{1} << k),
                                     -(std::int64_t{1} << k) + 1})
            out.push_back(v);
    const std::uint64_t mask = (std::uint64_t{1} << Bits) - 1;
    for (const std::uint64_t pattern : {0x5555555555555555ull, 0xAAAAAAAAAAAAAAAAull, 0x0000FFFF0000FFFFull,
                                        0xFFFF0000FFFF0000ull, 0x00FF00FF00FF00FFull})
        out.push_back(static_cast<std::int64_t>((pattern & mask) << (64 - Bits)) >> (64 - Bits));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

class DspMultiply : public ::testing::Test {
protected:
    // Runs the pairs through both models, one a clock (the operands are taken at one edge, their
    // product at the next),
    // and checks the RTL's product against the exact one.
    void Check(const std::vector<std::pair<std::int64_t, std::int64_t>>& Pairs)
    {
        pair.Set(take, 1);
        std::vector<std::int64_t> expected;
        for (std::size_t i = 0; i < Pairs.size() + 1; ++i) {
            if (i < Pairs.size()) {
                pair.Set(coefficient, static_cast<std::uint64_t>(Pairs[i].first));
                pair.Set(sample, static_cast<std::uint64_t>(Pairs[i].second));
                expected.push_back(Pairs[i].first * Pairs[i].second);
            }
            ASSERT_TRUE(pair.Clock()) << pair.Mismatch();
            if (i >= 1) {
                const std::int64_t got = static_cast<std::int64_t>(pair.Gold(product) << 8) >> 8;
                ASSERT_EQ(got, expected[i - 1]) << Pairs[i - 1].first << " x " << Pairs[i - 1].second;
            }
        }
    }

    Pair pair{"clk"};
    const int take = Pair::Input("take");
    const int coefficient = Pair::Input("coefficient");
    const int sample = Pair::Input("sample");
    const int product = Pair::Output("product");
};

TEST_F(DspMultiply, TheMultiplyIsInTheDspBlocks)
{
    const auto mac = std::find_if(Pins::kCells.begin(), Pins::kCells.end(),
                                  [](const Pins::Cell& c) { return c.kind == "SB_MAC16"; });
    ASSERT_NE(mac, Pins::kCells.end());
    EXPECT_GE(mac->count, 2);
}

TEST_F(DspMultiply, EveryPairOfEdgeValuesAgreesWithTheExactProduct)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    for (const std::int64_t c : EdgeValues(32))
        for (const std::int64_t s : EdgeValues(24))
            pairs.emplace_back(c, s);
    Check(pairs);
}

TEST_F(DspMultiply, RandomPairsAgreeWithTheExactProduct)
{
    std::mt19937_64 random(24);
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs(2000000);
    for (auto& p : pairs)
        p = {static_cast<std::int32_t>(random()), static_cast<std::int64_t>(random() << 40) >> 40};
    Check(pairs);
}

TEST_F(DspMultiply, AProductIsHeldWhileNotTaken)
{
    Check({{-8388608, 8388607}});
    pair.Set(take, 0);
    pair.Set(coefficient, 12345);
    pair.Set(sample, 678);
    ASSERT_TRUE(pair.Clock()) << pair.Mismatch();
    ASSERT_TRUE(pair.Clock()) << pair.Mismatch();
    ASSERT_TRUE(pair.Clock()) << pair.Mismatch();
    EXPECT_EQ(static_cast<std::int64_t>(pair.Gold(product) << 8) >> 8, std::int64_t{-8388608} * 8388607);
}

} // namespace
} // namespace zuv::gate
