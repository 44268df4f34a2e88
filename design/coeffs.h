#pragma once
// Biquad coefficient design for the ZUV processor: four responses in signed Q24 fixed point at
// 48 kHz, bit-exact. Pure functions; no state.
//
// H(z) = (B0 + B1 z^-1 + B2 z^-2) / (1 - A1 z^-1 - A2 z^-2), every field divided by 2^24.

#include <cstdint>

namespace zuv {

struct TBiquadCoeffs {
    std::int32_t B0 = 0;
    std::int32_t B1 = 0;
    std::int32_t B2 = 0;
    std::int32_t A1 = 0; // feedback of y[n-1], sign inverted
    std::int32_t A2 = 0; // feedback of y[n-2], sign inverted
    friend bool operator==(const TBiquadCoeffs&, const TBiquadCoeffs&) = default;
};

// Note number (57.0 = 440 Hz) to frequency in Hz, as a 32-bit float. No limit is applied.
float NoteToFreq(float Note);

void CalcLowPass(TBiquadCoeffs& Coeffs, float Note, float Resonance);
void CalcHighPass(TBiquadCoeffs& Coeffs, float Note, float Resonance);
void CalcBandPass(TBiquadCoeffs& Coeffs, float Note, float Resonance);
void CalcNotch(TBiquadCoeffs& Coeffs, float Note, float Resonance);

} // namespace zuv
