// The slot-0 filter against a direct-form-I model written out here: Q24 coefficients, the exact
// sum of the five products, (acc + 2^23) >> 24, saturation to 24 bits, the saturated output fed
// back; state kept across coefficient changes and through mute.

#include "tests/rtl/rtl_clock.h"

#include "Vzuv_biquad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace zuv::rtltest {
namespace {

using Coeffs = std::array<std::int32_t, 5>; // B0, B1, B2, A1, A2 (A1, A2 sign-inverted)
constexpr std::int32_t kOne = 1 << 24;
constexpr std::int32_t kMax = (1 << 23) - 1;
constexpr std::int32_t kMin = -(1 << 23);

// One channel of the filter, computed the plain way.
class Model {
public:
    std::int32_t Step(const Coeffs& c, std::int32_t x)
    {
        // Each product is below 2^55 in magnitude, so the sum of five fits 64 bits exactly.
        const std::int64_t acc = std::int64_t{c[0]} * x + std::int64_t{c[1]} * FX1 + std::int64_t{c[2]} * FX2 +
                                 std::int64_t{c[3]} * FY1 + std::int64_t{c[4]} * FY2;
        const std::int64_t shifted = (acc + (1 << 23)) >> 24; // arithmetic: floor
        const std::int32_t y = static_cast<std::int32_t>(std::clamp<std::int64_t>(shifted, kMin, kMax));
        FX2 = FX1;
        FX1 = x;
        FY2 = FY1;
        FY1 = y;
        return y;
    }

private:
    std::int32_t FX1 = 0, FX2 = 0, FY1 = 0, FY2 = 0;
};

// The other channel's input in the tests: the sample negated, within 24 bits.
std::int32_t Mirror(std::int32_t x)
{
    return x == kMin ? kMax : -x;
}

std::int32_t Signed24(std::uint32_t v)
{
    return static_cast<std::int32_t>((v & 0xFFFFFF) ^ 0x800000) - 0x800000;
}

class Filter {
public:
    Filter() { FDut.Reset(); }

    // One stereo sample through the filter; the coefficients and mute are those of the start.
    std::array<std::int32_t, 2> Sample(const Coeffs& c, std::int32_t Left, std::int32_t Right, bool Mute = false)
    {
        for (int i = 0; i < 5; ++i)
            FDut->coeffs[i] = static_cast<std::uint32_t>(c[static_cast<std::size_t>(i)]);
        FDut->in_left = static_cast<std::uint32_t>(Left) & 0xFFFFFF;
        FDut->in_right = static_cast<std::uint32_t>(Right) & 0xFFFFFF;
        FDut->mute = Mute ? 1 : 0;
        FDut->start = 1;
        FDut.Tick();
        FDut->start = 0;
        // What is presented after the start edge is the next sample's business.
        for (int i = 0; i < 5; ++i)
            FDut->coeffs[i] = 0x55555555;
        FDut->mute = Mute ? 0 : 1;
        FDut.Tick(kResultClocks);
        return {Signed24(FDut->out_left), Signed24(FDut->out_right)};
    }
    std::uint32_t Samples() { return FDut->samples; }

    static constexpr int kResultClocks = 16; // far inside the 256 clocks of a sample

private:
    Clocked<Vzuv_biquad> FDut{"biquad"};
};

TEST(Biquad, KnownAnswersForRoundingAndSaturation)
{
    struct Case {
        const char* name;
        Coeffs c;
        std::int32_t x;
        std::int32_t y;
    };
    const std::vector<Case> cases = {
        {"0.5 LSB rounds up", {kOne / 2, 0, 0, 0, 0}, 1, 1},
        {"-0.5 LSB rounds up to 0", {kOne / 2, 0, 0, 0, 0}, -1, 0},
        {"-1.5 LSB rounds to -1", {kOne / 2, 0, 0, 0, 0}, -3, -1},
        {"1.5 LSB rounds to 2", {kOne / 2, 0, 0, 0, 0}, 3, 2},
        {"unity passes the largest sample", {kOne, 0, 0, 0, 0}, kMax, kMax},
        {"unity passes the smallest sample", {kOne, 0, 0, 0, 0}, kMin, kMin},
        {"gain 2 saturates high", {2 * kOne, 0, 0, 0, 0}, 5000000, kMax},
        {"gain 2 saturates low", {2 * kOne, 0, 0, 0, 0}, -5000000, kMin},
        {"largest coefficient times 1000", {0x7FFFFFFF, 0, 0, 0, 0}, 1000, 128000},
        {"-128.0 times the smallest sample", {INT32_MIN, 0, 0, 0, 0}, kMin, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Filter f;
        EXPECT_EQ(f.Sample(c.c, c.x, Mirror(c.x)), (std::array<std::int32_t, 2>{c.y, Model().Step(c.c, Mirror(c.x))}));
    }
}

TEST(Biquad, SaturatedOutputIsFedBack)
{
    // Unstable: y[n] = x[n] + 2 y[n-1] runs into the rails and stays there; the extreme set makes
    // the largest sums the accumulator can see.
    const std::vector<Coeffs> sets = {{kOne, 0, 0, 2 * kOne, 0},
                                      {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
                                      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}};
    for (const Coeffs& c : sets) {
        Filter f;
        Model left, right;
        for (int n = 0; n < 40; ++n) {
            const std::int32_t x = n < 20 ? kMin : 1000;
            const auto y = f.Sample(c, x, Mirror(x));
            ASSERT_EQ(y[0], left.Step(c, x)) << "sample " << n;
            ASSERT_EQ(y[1], right.Step(c, Mirror(x))) << "sample " << n;
        }
    }
}

TEST(Biquad, NoiseThroughChangingCoefficientsAndMute)
{
    std::mt19937 rng(20261222);
    auto sample = [&] { return static_cast<std::int32_t>(rng() % (1u << 24)) - (1 << 23); };
    const std::vector<Coeffs> designed = {
        {16384, 32768, 16384, 32506000, -15760000},      // a low pass near its limits
        {8100000, -16200000, 8100000, 16200000, -7000000}, // a high pass
        {kOne, 0, 0, 0, 0},
    };
    Filter f;
    Model left, right;
    Coeffs c = designed[0];
    std::uint32_t count = 0;
    for (int n = 0; n < 3000; ++n) {
        if (n % 97 == 0) {
            if (n % 3 == 0) {
                for (std::int32_t& k : c)
                    k = static_cast<std::int32_t>(rng());
            } else {
                c = designed[static_cast<std::size_t>(n / 97) % designed.size()];
            }
        }
        const bool mute = n % 500 >= 450;
        const std::int32_t xl = sample(), xr = sample();
        const auto y = f.Sample(c, xl, xr, mute);
        const std::int32_t wl = left.Step(c, xl), wr = right.Step(c, xr);
        ASSERT_EQ(y[0], mute ? 0 : wl) << "sample " << n;
        ASSERT_EQ(y[1], mute ? 0 : wr) << "sample " << n;
        ++count;
    }
    EXPECT_EQ(f.Samples(), count);
}

} // namespace
} // namespace zuv::rtltest
