#pragma once
// The slot filter as the FPGA runs it: direct form I, 24-bit signed samples, Q24 coefficients,
// a 64-bit accumulator, the output rounded and saturated to 24 bits. State survives
// coefficient changes.
//
// One step:
//   acc  = B0*x[n] + B1*x[n-1] + B2*x[n-2] + A1*y[n-1] + A2*y[n-2]      (64-bit, exact)
//   y[n] = saturate24((acc + 2^23) >> 24)                                (arithmetic shift)
// Adding 2^23 before the arithmetic shift rounds to nearest with halves towards +infinity
// ("round half up"): 0.5 LSB -> 1, -0.5 LSB -> 0, -1.5 LSB -> -1. The accumulator cannot
// overflow for any 32-bit coefficients: each product is below 2^54, the sum of five below 2^57.
// Inputs outside the 24-bit range are saturated before they enter the delay line; the
// saturated output is what is fed back.

#include "emulator/dsp/q24_coeffs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zuv::emu {

inline constexpr std::int32_t kSampleMax = (1 << 23) - 1; // 8388607
inline constexpr std::int32_t kSampleMin = -(1 << 23);    // -8388608
inline constexpr int kQ24Shift = 24;
inline constexpr std::int64_t kQ24Half = std::int64_t{1} << (kQ24Shift - 1);

class FixedBiquad {
public:
    // Takes effect from the next sample; the delay line is kept.
    void SetCoeffs(const Q24Coeffs& c) { FCoeffs = c; }
    const Q24Coeffs& Coeffs() const { return FCoeffs; }
    // One sample in, one out; both 24-bit signed values held in int32.
    std::int32_t Process(std::int32_t x)
    {
        const std::int32_t in = Saturate(x);
        const std::int32_t y = Step(FCoeffs, in, FX1, FX2, FY1, FY2);
        FX2 = FX1;
        FX1 = in;
        FY2 = FY1;
        FY1 = y;
        return y;
    }
    // Filters Count samples taken Stride apart (an interleaved channel) from In into Out,
    // which may be the same buffer. Same result as Process on each sample in turn.
    void ProcessBlock(const std::int32_t* In, std::int32_t* Out, std::size_t Count, std::size_t Stride = 1)
    {
        const Q24Coeffs c = FCoeffs;
        std::int32_t x1 = FX1, x2 = FX2, y1 = FY1, y2 = FY2;
        for (std::size_t i = 0, k = 0; i < Count; ++i, k += Stride) {
            const std::int32_t in = Saturate(In[k]);
            const std::int32_t y = Step(c, in, x1, x2, y1, y2);
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = y;
            Out[k] = y;
        }
        FX1 = x1;
        FX2 = x2;
        FY1 = y1;
        FY2 = y2;
    }
    // Clears the delay line.
    void Reset() { FX1 = FX2 = FY1 = FY2 = 0; }

    static constexpr std::int32_t Saturate(std::int64_t v)
    {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, kSampleMin, kSampleMax));
    }
    static constexpr std::int32_t Step(const Q24Coeffs& c, std::int32_t x0, std::int32_t x1, std::int32_t x2,
                                       std::int32_t y1, std::int32_t y2)
    {
        const std::int64_t acc = std::int64_t{c.B0} * x0 + std::int64_t{c.B1} * x1 + std::int64_t{c.B2} * x2 +
                                 std::int64_t{c.A1} * y1 + std::int64_t{c.A2} * y2;
        return Saturate((acc + kQ24Half) >> kQ24Shift);
    }

private:
    Q24Coeffs FCoeffs;
    std::int32_t FX1 = 0, FX2 = 0, FY1 = 0, FY2 = 0;
};

} // namespace zuv::emu
