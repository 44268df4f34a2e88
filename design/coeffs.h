#pragma once
// Biquad coefficient design for the ZUV processor: four responses in signed Q24 fixed point at
// 48 kHz, bit-exact. Pure functions; no state.
//
// H(z) = (B0 + B1 z^-1 + B2 z^-2) / (1 - A1 z^-1 - A2 z^-2), every field divided by 2^24.
//
// Arithmetic: six intermediates (f, K, K2, d, s, N) are 32-bit floats, each rounded to nearest
// (ties to even) when formed; everything else is evaluated in the 80-bit x87 extended format and
// only the final Q24 values are converted to integers. The library refuses to build where long
// double is not that format.
//
// None of these functions fails or reports anything. Any finite Note and Resonance are accepted:
// a note above 120 is treated as 120 (there is no lower limit) and a resonance beyond +-1 as +-1.
// For finite arguments every field lies within +-2^25. Non-finite arguments give arbitrary but
// defined values (never a crash or an undefined conversion). The results assume the default
// floating-point environment (round to nearest, ties to even), which the program never changes.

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

// The other way: the note whose frequency is Hz, log(Hz / 440) / log(ratio) + 57 with the same
// semitone ratio NoteToFreq uses, evaluated in the extended format and rounded to the nearest
// 32-bit float. For a positive finite Hz; anything else gives NaN.
float FreqToNote(double Hz);

// The resonance of the quality factor Q, log10(Q) (1/Q = 10^-Resonance in the design), rounded
// to the nearest 32-bit float. For a positive finite Q; anything else gives NaN.
float QToResonance(double Q);

// Low pass: B0..B2 truncated toward zero, A1 and A2 rounded half to even. B1 is 2*B0 or 2*B0+1.
void CalcLowPass(TBiquadCoeffs& Coeffs, float Note, float Resonance);
// High pass: B0 rounded; B1 = -2*B0 and B2 = B0 in integer arithmetic.
void CalcHighPass(TBiquadCoeffs& Coeffs, float Note, float Resonance);
// Band pass (gain 1 + K*Q at the centre): B1 = 0, B2 = -B0.
void CalcBandPass(TBiquadCoeffs& Coeffs, float Note, float Resonance);
// Notch: B2 = B0, B1 = -A1.
void CalcNotch(TBiquadCoeffs& Coeffs, float Note, float Resonance);
// For the same arguments A1 and A2 are identical in all four responses.

// The note and the resonance as the designs use them: a note above 120 becomes 120 and a
// resonance beyond +-1 becomes +-1 (through the limit of 2 x Resonance to -2..2); any other
// value is returned unchanged. For tools that tell the user which value was limited.
float DesignedNote(float Note);
float DesignedResonance(float Resonance);

// The 32-bit intermediates shared by the four designs, exposed for tests and tools.
struct TDesignFrontEnd {
    float f = 0;  // frequency in Hz of the limited note
    float K = 0;  // tan(pi * f / 48000), the prewarped frequency constant
    float K2 = 0; // K * K
    float d = 0;  // 2 * Resonance, limited to -2..2
    float s = 0;  // sqrt(10^-d) = 1/Q
    float N = 0;  // (s*K + 1) + K2, the normaliser
};

// The front end exactly as the four designs compute it. Never fails.
TDesignFrontEnd DesignFrontEnd(float Note, float Resonance);

// The front end in two halves, for callers that design many settings: the note half depends on
// the note alone, the resonance half on the resonance alone, and N joins them.
// JoinFrontEnd(DesignNoteHalf(n), DesignResonanceHalf(r)) is DesignFrontEnd(n, r), field for field.
struct TNoteHalf {
    float f = 0;
    float K = 0;
    float K2 = 0;
};
struct TResonanceHalf {
    float d = 0;
    float s = 0;
};
TNoteHalf DesignNoteHalf(float Note);
TResonanceHalf DesignResonanceHalf(float Resonance);
TDesignFrontEnd JoinFrontEnd(const TNoteHalf& NoteHalf, const TResonanceHalf& ResonanceHalf);

// The four designs from a front end that DesignFrontEnd computed: the values the matching
// Calc* above fills in, without computing the front end again, so that a caller who needs
// several responses for one setting can share it. design/filter_response.h lists them.
TBiquadCoeffs LowPassFrom(const TDesignFrontEnd& FrontEnd);
TBiquadCoeffs HighPassFrom(const TDesignFrontEnd& FrontEnd);
TBiquadCoeffs BandPassFrom(const TDesignFrontEnd& FrontEnd);
TBiquadCoeffs NotchFrom(const TDesignFrontEnd& FrontEnd);

} // namespace zuv
