#include "design/coeffs.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "design/coeffs needs long double to be the 80-bit x87 extended format "
              "(64-bit significand); on this target the coefficients would come out different");
static_assert(std::numeric_limits<float>::is_iec559, "design/coeffs needs IEEE 754 binary32 floats");

namespace zuv {
namespace {

using Ext = long double;

// The 32-bit float nearest to 2^(1/12).
constexpr float SemitoneRatio = std::bit_cast<float>(std::uint32_t{0x3F879C7D});
// Pi rounded to the extended format: significand 0xC90FDAA22168C235, exponent 1.
constexpr Ext Pi = static_cast<Ext>(0xC90FDAA22168C235ull) / static_cast<Ext>(1ull << 62);
static_assert(Pi == 0xC.90FDAA22168C235p-2L, "pi must be the extended-precision value");

constexpr Ext ReferenceNote = 57.0L;
constexpr Ext ReferenceFreq = 440.0L;
constexpr float HighestNote = 120.0f;
constexpr Ext SampleRate = 48000.0L;
constexpr float ExponentLimit = 2.0f;
constexpr Ext ResonanceBase = 10.0L;
constexpr Ext Q24Scale = 16777216.0L;

// Rounds an extended value to a 32-bit float, nearest with ties to even. The volatile store
// forces the narrowing to happen here, whatever the optimiser would like to keep in registers.
float ToFloat(Ext x)
{
    volatile float stored = static_cast<float>(x);
    return stored;
}

// An integral extended value as a Q24 field. Finite arguments keep every field within +-2^25;
// a value outside the 32-bit range (only NaN, from a non-finite argument, gets here) gives 0
// instead of an undefined conversion. The value is integral and within 32 bits, so going by way
// of double is exact; it spares the x87 control-word switch of a direct conversion.
std::int32_t ToField(Ext integral)
{
    constexpr Ext Lowest = -2147483648.0L;
    constexpr Ext Highest = 2147483647.0L;
    if (!(integral >= Lowest && integral <= Highest))
        return 0;
    return static_cast<std::int32_t>(static_cast<double>(integral));
}

// Q24 of x, rounded to the nearest integer, ties to even (the default rounding mode).
std::int32_t Rn(Ext x)
{
    return ToField(std::rintl(x * Q24Scale));
}

// Q24 of x, truncated toward zero. Rounded to nearest first, then stepped back toward zero when
// that went beyond x: the same value as truncl, without switching the rounding mode.
std::int32_t Tr(Ext x)
{
    const Ext scaled = x * Q24Scale;
    Ext t = std::rintl(scaled);
    if (scaled >= 0 && t > scaled)
        t -= 1.0L;
    else if (scaled < 0 && t < scaled)
        t += 1.0L;
    return ToField(t);
}

// A1 and A2 as all four responses share them.
void Feedback(TBiquadCoeffs& c, Ext K2, Ext sK, Ext N)
{
    c.A1 = Rn(-((K2 - 1.0L) * 2.0L) / N);
    c.A2 = Rn(-((1.0L - sK) + K2) / N);
}

} // namespace

float NoteToFreq(float Note)
{
    const Ext e = static_cast<Ext>(Note) - ReferenceNote;
    const Ext p = std::pow(static_cast<Ext>(SemitoneRatio), e);
    return ToFloat(p * ReferenceFreq);
}

float FreqToNote(double Hz)
{
    if (!(Hz > 0) || !std::isfinite(Hz))
        return std::numeric_limits<float>::quiet_NaN();
    const Ext semitones = std::log(static_cast<Ext>(Hz) / ReferenceFreq) / std::log(static_cast<Ext>(SemitoneRatio));
    return ToFloat(semitones + ReferenceNote);
}

float QToResonance(double Q)
{
    if (!(Q > 0) || !std::isfinite(Q))
        return std::numeric_limits<float>::quiet_NaN();
    return ToFloat(std::log10(static_cast<Ext>(Q)));
}

float DesignedNote(float Note)
{
    return Note <= HighestNote ? Note : HighestNote;
}

float DesignedResonance(float Resonance)
{
    const float d = 2.0f * Resonance; // exact, or infinite beyond the float range
    if (d > ExponentLimit)
        return ExponentLimit / 2.0f;
    if (d < -ExponentLimit)
        return -ExponentLimit / 2.0f;
    return Resonance;
}

TNoteHalf DesignNoteHalf(float Note)
{
    TNoteHalf h;
    const float n = DesignedNote(Note);
    h.f = NoteToFreq(n);
    const Ext omega = (Pi * static_cast<Ext>(h.f)) / SampleRate;
    h.K = ToFloat(std::tan(omega));
    h.K2 = ToFloat(static_cast<Ext>(h.K) * static_cast<Ext>(h.K));
    return h;
}

TResonanceHalf DesignResonanceHalf(float Resonance)
{
    TResonanceHalf h;
    h.d = 2.0f * DesignedResonance(Resonance); // exact: the limited resonance is within +-1
    h.s = ToFloat(std::sqrt(std::pow(ResonanceBase, -static_cast<Ext>(h.d))));
    return h;
}

TDesignFrontEnd JoinFrontEnd(const TNoteHalf& NoteHalf, const TResonanceHalf& ResonanceHalf)
{
    TDesignFrontEnd fe;
    fe.f = NoteHalf.f;
    fe.K = NoteHalf.K;
    fe.K2 = NoteHalf.K2;
    fe.d = ResonanceHalf.d;
    fe.s = ResonanceHalf.s;
    const Ext sK = static_cast<Ext>(fe.s) * static_cast<Ext>(fe.K); // exact
    fe.N = ToFloat((sK + 1.0L) + static_cast<Ext>(fe.K2));
    return fe;
}

TDesignFrontEnd DesignFrontEnd(float Note, float Resonance)
{
    return JoinFrontEnd(DesignNoteHalf(Note), DesignResonanceHalf(Resonance));
}

TBiquadCoeffs LowPassFrom(const TDesignFrontEnd& fe)
{
    TBiquadCoeffs Coeffs;
    const Ext K2 = fe.K2;
    const Ext N = fe.N;
    const Ext sK = static_cast<Ext>(fe.s) * static_cast<Ext>(fe.K);
    Coeffs.B0 = Tr(K2 / N);
    Coeffs.B1 = Tr((2.0L * K2) / N);
    Coeffs.B2 = Tr(K2 / N);
    Coeffs.A1 = Rn(((K2 - 1.0L) * -2.0L) / N);
    Coeffs.A2 = Rn(-((1.0L - sK) + K2) / N);
    return Coeffs;
}

TBiquadCoeffs HighPassFrom(const TDesignFrontEnd& fe)
{
    TBiquadCoeffs Coeffs;
    const Ext sK = static_cast<Ext>(fe.s) * static_cast<Ext>(fe.K);
    Coeffs.B0 = Rn(1.0L / static_cast<Ext>(fe.N));
    Coeffs.B1 = -2 * Coeffs.B0; // |B0| <= 2^25, no overflow
    Coeffs.B2 = Coeffs.B0;
    Feedback(Coeffs, fe.K2, sK, fe.N);
    return Coeffs;
}

TBiquadCoeffs BandPassFrom(const TDesignFrontEnd& fe)
{
    TBiquadCoeffs Coeffs;
    const Ext sK = static_cast<Ext>(fe.s) * static_cast<Ext>(fe.K);
    const Ext K2 = fe.K2;
    const Ext N = fe.N;
    Coeffs.B0 = Rn((sK + K2) / N);
    Coeffs.B1 = 0;
    Coeffs.B2 = Rn(-(sK + K2) / N);
    Feedback(Coeffs, fe.K2, sK, fe.N);
    return Coeffs;
}

TBiquadCoeffs NotchFrom(const TDesignFrontEnd& fe)
{
    TBiquadCoeffs Coeffs;
    const Ext sK = static_cast<Ext>(fe.s) * static_cast<Ext>(fe.K);
    const Ext K2 = fe.K2;
    const Ext N = fe.N;
    Coeffs.B0 = Rn((1.0L + K2) / N);
    // Scaled before the division; the scale is a power of two, so the value is the same.
    Coeffs.B1 = ToField(std::rintl((((K2 - 1.0L) * 2.0L) * Q24Scale) / N));
    Coeffs.B2 = Coeffs.B0;
    Feedback(Coeffs, fe.K2, sK, fe.N);
    return Coeffs;
}

void CalcLowPass(TBiquadCoeffs& Coeffs, float Note, float Resonance)
{
    Coeffs = LowPassFrom(DesignFrontEnd(Note, Resonance));
}

void CalcHighPass(TBiquadCoeffs& Coeffs, float Note, float Resonance)
{
    Coeffs = HighPassFrom(DesignFrontEnd(Note, Resonance));
}

void CalcBandPass(TBiquadCoeffs& Coeffs, float Note, float Resonance)
{
    Coeffs = BandPassFrom(DesignFrontEnd(Note, Resonance));
}

void CalcNotch(TBiquadCoeffs& Coeffs, float Note, float Resonance)
{
    Coeffs = NotchFrom(DesignFrontEnd(Note, Resonance));
}

} // namespace zuv
