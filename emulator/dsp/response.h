#pragma once
// What a slot filter does, worked out from its five Q24 words: the frequency response
// H(e^jw) = (B0 + B1 e^-jw + B2 e^-2jw) / (1 - A1 e^-jw - A2 e^-2jw), every word divided by 2^24,
// evaluated in double at the 48 kHz sample rate; the response type recognised from the
// structure of the words; and the frequency and Q the denominator was designed for.

#include "emulator/dsp/q24_coeffs.h"

#include <complex>
#include <optional>

namespace zuv::emu {

inline constexpr double kSampleRateHz = 48000.0;
inline constexpr double kQ24Scale = 16777216.0; // 2^24
inline constexpr double kResponseFloorDb = -100.0;
inline constexpr double kResponseCeilingDb = 200.0;

enum class ResponseType { Unknown, LowPass, HighPass, BandPass, Notch };

// H(e^jw) at FreqHz (w = 2*pi*FreqHz/48000). A denominator of exactly zero yields an infinite
// or NaN component, as complex division gives it.
std::complex<double> FrequencyResponse(const Q24Coeffs& Coeffs, double FreqHz);

// 20*log10|H(e^jw)| at FreqHz, limited to FloorDb below (so a zero of the numerator gives
// FloorDb) and to kResponseCeilingDb above (a zero of the denominator gives the ceiling).
double MagnitudeDb(const Q24Coeffs& Coeffs, double FreqHz, double FloorDb = kResponseFloorDb);

// The response type the words were built for, by their integer structure:
//   low pass  B2 = B0, B1 = 2*B0 or 2*B0 + 1;     high pass B2 = B0, B1 = -2*B0;
//   band pass B1 = 0, B2 = -B0;                    notch     B2 = B0, B1 = -A1.
// Unknown when none holds or the feed-forward words are all zero.
ResponseType RecogniseResponse(const Q24Coeffs& Coeffs);

// "low pass", "high pass", "band pass", "notch" or "unknown".
const char* ResponseTypeName(ResponseType Type);

// The design frequency in Hz (cutoff of a low or high pass, centre of a band pass or notch),
// from the denominator shared by all four designs: cos(w0) = a1 / (1 - a2) with a1 = A1/2^24,
// a2 = A2/2^24. nullopt when the words do not describe such a denominator.
std::optional<double> DesignFrequencyHz(const Q24Coeffs& Coeffs);

// The design Q from the same denominator: with K = tan(w0/2), N = 2(1 + K^2)/(1 - a2) and
// Q = K / (N - 1 - K^2). nullopt when it cannot be worked out (no design frequency, or
// a non-positive damping term).
std::optional<double> DesignQ(const Q24Coeffs& Coeffs);

} // namespace zuv::emu
