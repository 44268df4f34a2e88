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
        Lane lane = Load();
        for (std::size_t i = 0, k = 0; i < Count; ++i, k += Stride)
            Out[k] = lane.Next(In[k]);
        Store(lane);
    }
    // Filters Frames interleaved stereo frames in place, Left on the even and Right on the odd
    // samples. Same result as ProcessBlock on each channel; the two recursions run side by side.
    static void ProcessStereo(FixedBiquad& Left, FixedBiquad& Right, std::int32_t* Samples, std::size_t Frames)
    {
        Lane l = Left.Load();
        Lane r = Right.Load();
        for (std::size_t i = 0; i < Frames; ++i) {
            Samples[2 * i] = l.Next(Samples[2 * i]);
            Samples[2 * i + 1] = r.Next(Samples[2 * i + 1]);
        }
        Left.Store(l);
        Right.Store(r);
    }
    // The delay line and coefficients of one channel in locals, for the block loops. Next is
    // Step arranged for the loop: everything but A1*y[n-1] (the feed-forward terms, A2*y[n-2]
    // and the rounding half) is summed without waiting for the previous output, so only a
    // multiply, an add and a shift stand between one output and the next; saturation is a
    // rarely taken branch off that path. The sum is the same exact 64-bit value as in Step.
    // The delay line is held widened to 64 bits so that no sign extension sits on that path.
    struct Lane {
        std::int64_t B0, B1, B2, A1, A2;
        std::int64_t X1, X2, Y1, Y2;
        std::int32_t Next(std::int32_t x) { return NextInRange(Saturate(x)); }
        // Next for an input already within the 24-bit range (every sample read from a file).
        std::int32_t NextInRange(std::int32_t x)
        {
            const std::int64_t in = x;
            const std::int64_t early = B0 * in + B1 * X1 + B2 * X2 + A2 * Y2 + kQ24Half;
            std::int64_t y = (early + A1 * Y1) >> kQ24Shift;
            if (static_cast<std::uint64_t>(y - kSampleMin) > static_cast<std::uint64_t>(kSampleMax - kSampleMin))
                [[unlikely]] y = y < 0 ? kSampleMin : kSampleMax;
            X2 = X1;
            X1 = in;
            Y2 = Y1;
            Y1 = y;
            return static_cast<std::int32_t>(y);
        }
    };
    // The filter as a Lane, and the Lane's delay line back into the filter.
    Lane Load() const { return {FCoeffs.B0, FCoeffs.B1, FCoeffs.B2, FCoeffs.A1, FCoeffs.A2, FX1, FX2, FY1, FY2}; }
    void Store(const Lane& l)
    {
        FX1 = static_cast<std::int32_t>(l.X1);
        FX2 = static_cast<std::int32_t>(l.X2);
        FY1 = static_cast<std::int32_t>(l.Y1);
        FY2 = static_cast<std::int32_t>(l.Y2);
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
