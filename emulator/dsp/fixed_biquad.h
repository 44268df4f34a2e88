#pragma once
// The slot filter as the FPGA runs it: direct form I, 24-bit signed samples, Q24 coefficients,
// a 64-bit accumulator, the output rounded and saturated to 24 bits. State survives
// coefficient changes.

#include "emulator/dsp/q24_coeffs.h"

#include <cstdint>

namespace zuv::emu {

class FixedBiquad {
public:
    void SetCoeffs(const Q24Coeffs& c) { FCoeffs = c; }
    const Q24Coeffs& Coeffs() const { return FCoeffs; }
    // One sample in, one out; both 24-bit signed values held in int32.
    std::int32_t Process(std::int32_t x);
    // Clears the delay line.
    void Reset();

private:
    Q24Coeffs FCoeffs;
    std::int32_t FX1 = 0, FX2 = 0, FY1 = 0, FY2 = 0;
};

} // namespace zuv::emu
