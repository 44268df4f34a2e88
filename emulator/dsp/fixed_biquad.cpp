/*
 * Out-of-line filter members; Reset zeroes the delay line and keeps the coefficients.
 */
#include "emulator/dsp/fixed_biquad.h"

namespace zuv::emu {

std::int32_t FixedBiquad::Process(std::int32_t x)
{
    (void)x;
    return 0;
}

void FixedBiquad::Reset()
{
    FX1 = FX2 = FY1 = FY2 = 0;
}

} // namespace zuv::emu
