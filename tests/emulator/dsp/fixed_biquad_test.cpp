// The bit-true slot filter: rounding and saturation worked out by hand, agreement with a
// double-precision reference on seeded noise within a bound derived from the rounding, and
// the delay line kept across a coefficient change.

#include "emulator/dsp/fixed_biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace zuv::emu {
namespace {

constexpr std::int32_t kOne = 1 << 24; // 1.0 in Q24

struct StepCase {
    const char* Name;
    std::int32_t B0;
    std::int32_t X;
    std::int32_t Y;
};

class FirstSample : public testing::TestWithParam<StepCase> {};

// y = B0 * x on a fresh filter: the product rounded half up, then saturated to 24 bits.
TEST_P(FirstSample, RoundsHalfUpAndSaturates)
{
    FixedBiquad f;
    f.SetCoeffs(Q24Coeffs{GetParam().B0, 0, 0, 0, 0});
    EXPECT_EQ(f.Process(GetParam().X), GetParam().Y);
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, FirstSample,
    testing::Values(StepCase{"HalfOfOne", kOne / 2, 1, 1},                 // 0.5 -> 1
                    StepCase{"HalfOfMinusOne", kOne / 2, -1, 0},           // -0.5 -> 0
                    StepCase{"HalfOfThree", kOne / 2, 3, 2},               // 1.5 -> 2
                    StepCase{"HalfOfMinusThree", kOne / 2, -3, -1},        // -1.5 -> -1
                    StepCase{"QuarterOfMinusFive", kOne / 4, -5, -1},      // -1.25 -> -1
                    StepCase{"ThreeQuartersOfMinusOne", 3 * kOne / 4, -1, -1}, // -0.75 -> -1
                    StepCase{"DoubleSmall", 2 * kOne, 1000, 2000},
                    StepCase{"DoubleSaturatesHigh", 2 * kOne, 5000000, 8388607},
                    StepCase{"DoubleSaturatesLow", 2 * kOne, -5000000, -8388608},
                    StepCase{"InputAboveRangeIsSaturated", kOne, 9000000, 8388607},
                    StepCase{"InputBelowRangeIsSaturated", kOne, -9000000, -8388608},
                    StepCase{"LargestCoefficient", 0x7FFFFFFF, -8388608, -8388608}),
    [](const testing::TestParamInfo<StepCase>& i) { return std::string(i.param.Name); });

struct NoiseCase {
    const char* Name;
    Q24Coeffs Coeffs;
    double Amplitude; // peak of the input noise, in LSB
};

class AgainstDoubleReference : public testing::TestWithParam<NoiseCase> {};

// Each output is the exact sum plus a rounding error e in [-1/2, 1/2); that error then runs
// through the recursive part 1/(1 - a1 z^-1 - a2 z^-2) alone. So |fixed - exact| never exceeds
// 1/2 times the l1 norm of that recursion's impulse response, as long as nothing saturates.
TEST_P(AgainstDoubleReference, StaysWithinTheRoundingBound)
{
    const NoiseCase& c = GetParam();
    const double b0 = c.Coeffs.B0 / 16777216.0, b1 = c.Coeffs.B1 / 16777216.0, b2 = c.Coeffs.B2 / 16777216.0;
    const double a1 = c.Coeffs.A1 / 16777216.0, a2 = c.Coeffs.A2 / 16777216.0;

    double l1 = 0.0;
    {
        double h1 = 0.0, h2 = 0.0;
        for (int n = 0; n < 200000; ++n) {
            const double h = (n == 0 ? 1.0 : 0.0) + a1 * h1 + a2 * h2;
            l1 += std::fabs(h);
            h2 = h1;
            h1 = h;
        }
    }
    const double bound = 0.5 * l1 + 1e-6;
    ASSERT_LT(bound, 64.0) << "a well-conditioned filter is expected here";

    std::mt19937 gen(20240611u);
    std::uniform_real_distribution<double> dist(-c.Amplitude, c.Amplitude);
    FixedBiquad f;
    f.SetCoeffs(c.Coeffs);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, worst = 0.0, sumErr = 0.0;
    constexpr int kSamples = 200000;
    for (int n = 0; n < kSamples; ++n) {
        const std::int32_t x = static_cast<std::int32_t>(std::lround(dist(gen)));
        const double y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        ASSERT_LT(std::fabs(y), 8388607.0) << "the reference must not need saturation";
        const double err = f.Process(x) - y;
        worst = std::max(worst, std::fabs(err));
        sumErr += err;
    }
    EXPECT_LE(worst, bound);
    // The error is small on average too: no drift, no bias beyond rounding's own.
    EXPECT_LT(std::fabs(sumErr / kSamples), 0.5 * l1);
}

INSTANTIATE_TEST_SUITE_P(
    PublishedRows, AgainstDoubleReference,
    testing::Values(NoiseCase{"LowPassDefault", {184962, 369924, 184962, 30676321, -14638953}, 2.0e6},
                    NoiseCase{"HighPassDefault", {15523123, -31046246, 15523123, 30676321, -14638953}, 1.5e6},
                    NoiseCase{"BandPassDefault", {1254094, 0, -1254094, 30676321, -14638953}, 4.0e6},
                    NoiseCase{"NotchDefault", {15708085, -30676321, 15708085, 30676321, -14638953}, 2.0e6},
                    NoiseCase{"LowPassNote120", {9433416, 18866832, 9433416, -13879500, -7076950}, 2.0e6}),
    [](const testing::TestParamInfo<NoiseCase>& i) { return std::string(i.param.Name); });

TEST(FixedBiquad, SaturatesInsteadOfWrappingAndRecovers)
{
    // A gain of 2 on full-scale input drives every output past the 24-bit range.
    FixedBiquad f;
    f.SetCoeffs(Q24Coeffs{2 * kOne, 0, 0, 0, 0});
    int high = 0, low = 0;
    for (int n = 0; n < 1000; ++n) {
        const std::int32_t x = (n % 2 == 0) ? 8388607 : -8388608;
        const std::int32_t y = f.Process(x);
        ASSERT_GE(y, -8388608);
        ASSERT_LE(y, 8388607);
        high += y == 8388607;
        low += y == -8388608;
    }
    EXPECT_EQ(high, 500);
    EXPECT_EQ(low, 500);
    // The saturated value is what is fed back: with y = x + y[n-1] a run of +1 inputs from a
    // saturated state stays at the top instead of wrapping round to negative values.
    FixedBiquad acc;
    acc.SetCoeffs(Q24Coeffs{kOne, 0, 0, kOne, 0});
    EXPECT_EQ(acc.Process(8388607), 8388607);
    EXPECT_EQ(acc.Process(1), 8388607);
    EXPECT_EQ(acc.Process(-100), 8388507);
}

struct ChangeCase {
    const char* Name;
    Q24Coeffs After;
    std::int32_t Expected; // output for the input 300 after 100, 200 through a unit filter
};

class CoefficientChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(CoefficientChange, KeepsTheDelayLine)
{
    FixedBiquad f;
    f.SetCoeffs(Q24Coeffs{kOne, 0, 0, 0, 0});
    ASSERT_EQ(f.Process(100), 100);
    ASSERT_EQ(f.Process(200), 200);
    f.SetCoeffs(GetParam().After);
    EXPECT_EQ(f.Process(300), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    EachTap, CoefficientChange,
    testing::Values(ChangeCase{"B0", {kOne, 0, 0, 0, 0}, 300}, ChangeCase{"B1", {0, kOne, 0, 0, 0}, 200},
                    ChangeCase{"B2", {0, 0, kOne, 0, 0}, 100}, ChangeCase{"A1", {0, 0, 0, kOne, 0}, 200},
                    ChangeCase{"A2", {0, 0, 0, 0, kOne}, 100}, ChangeCase{"Sum", {kOne, kOne, kOne, kOne, kOne}, 900}),
    [](const testing::TestParamInfo<ChangeCase>& i) { return std::string(i.param.Name); });

TEST(FixedBiquad, ResetClearsTheDelayLine)
{
    FixedBiquad f;
    f.SetCoeffs(Q24Coeffs{kOne, kOne, kOne, 0, 0});
    f.Process(1000);
    f.Process(1000);
    f.Reset();
    EXPECT_EQ(f.Process(7), 7);
}

struct BlockCase {
    const char* Name;
    Q24Coeffs Coeffs;
};

class BlockLoops : public testing::TestWithParam<BlockCase> {};

// The block loops against Process, sample by sample, on full-scale noise.
TEST_P(BlockLoops, MatchSampleBySample)
{
    const Q24Coeffs c = GetParam().Coeffs;
    std::mt19937 gen(7u);
    std::uniform_int_distribution<std::int32_t> dist(-8388608, 8388607);
    std::vector<std::int32_t> stereo(2 * 4096);
    for (auto& s : stereo)
        s = dist(gen);
    std::vector<std::int32_t> expectL, expectR;
    FixedBiquad l, r;
    l.SetCoeffs(c);
    r.SetCoeffs(c);
    for (std::size_t i = 0; i < 4096; ++i) {
        expectL.push_back(l.Process(stereo[2 * i]));
        expectR.push_back(r.Process(stereo[2 * i + 1]));
    }
    std::vector<std::int32_t> both = stereo;
    FixedBiquad bl, br;
    bl.SetCoeffs(c);
    br.SetCoeffs(c);
    // Two blocks of unequal length: the state must carry over between calls too.
    bl.ProcessBlock(stereo.data(), stereo.data(), 1000, 2);
    bl.ProcessBlock(stereo.data() + 2000, stereo.data() + 2000, 3096, 2);
    br.ProcessBlock(stereo.data() + 1, stereo.data() + 1, 4096, 2);
    FixedBiquad sl, sr;
    sl.SetCoeffs(c);
    sr.SetCoeffs(c);
    FixedBiquad::ProcessStereo(sl, sr, both.data(), 1500);
    FixedBiquad::ProcessStereo(sl, sr, both.data() + 3000, 2596);
    for (std::size_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(stereo[2 * i], expectL[i]) << i;
        ASSERT_EQ(stereo[2 * i + 1], expectR[i]) << i;
        ASSERT_EQ(both[2 * i], expectL[i]) << i;
        ASSERT_EQ(both[2 * i + 1], expectR[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Filters, BlockLoops,
    testing::Values(BlockCase{"LowPassDefault", {184962, 369924, 184962, 30676321, -14638953}},
                    // A gain of 2 saturates about half the outputs, at both ends.
                    BlockCase{"GainTwoSaturates", {2 * kOne, 0, 0, 0, 0}},
                    // Poles close to the unit circle: a ringing filter that saturates in bursts.
                    BlockCase{"Resonant", {16000000, 0, -16000000, 33000000, -16700000}},
                    BlockCase{"NegativeExtremes", {-0x7FFFFFFF - 1, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0x7FFFFFFF, -0x7FFFFFFF - 1}}),
    [](const testing::TestParamInfo<BlockCase>& i) { return std::string(i.param.Name); });

} // namespace
} // namespace zuv::emu
