/*
 * Works on a second-order filter in two directions. FrequencyResponse and MagnitudeDb evaluate the
 * words at a point on the unit circle, while the recognition and design functions go back from the
 * words to the type, frequency and Q. DesignQ builds on DesignFrequencyHz and fails whenever that
 * does. Nothing is stored between calls.
 */
#include "emulator/dsp/response.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zuv::emu {

std::complex<double> FrequencyResponse(const Q24Coeffs& Coeffs, double FreqHz)
{
    const double w = 2.0 * std::numbers::pi * FreqHz / kSampleRateHz;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = std::polar(1.0, -2.0 * w);
    const std::complex<double> num = Coeffs.B0 / kQ24Scale + (Coeffs.B1 / kQ24Scale) * z1 + (Coeffs.B2 / kQ24Scale) * z2;
    // A1 and A2 are subtracted: the words hold the feedback terms with the sign they have when
    // added to the output.
    const std::complex<double> den = 1.0 - (Coeffs.A1 / kQ24Scale) * z1 - (Coeffs.A2 / kQ24Scale) * z2;
    return num / den;
}

double MagnitudeDb(const Q24Coeffs& Coeffs, double FreqHz, double FloorDb)
{
    const double w = 2.0 * std::numbers::pi * FreqHz / kSampleRateHz;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = std::polar(1.0, -2.0 * w);
    const double num = std::abs(Coeffs.B0 / kQ24Scale + (Coeffs.B1 / kQ24Scale) * z1 + (Coeffs.B2 / kQ24Scale) * z2);
    const double den = std::abs(1.0 - (Coeffs.A1 / kQ24Scale) * z1 - (Coeffs.A2 / kQ24Scale) * z2);
    // Tested before dividing. When both parts are zero the floor wins over the ceiling.
    if (den == 0.0)
        return num == 0.0 ? FloorDb : kResponseCeilingDb;
    if (num == 0.0)
        return FloorDb;
    const double db = 20.0 * std::log10(num / den);
    // std::clamp requires FloorDb to be no higher than the ceiling of 200 dB.
    return std::clamp(db, FloorDb, kResponseCeilingDb);
}

ResponseType RecogniseResponse(const Q24Coeffs& Coeffs)
{
    const std::int64_t b0 = Coeffs.B0, b1 = Coeffs.B1, b2 = Coeffs.B2, a1 = Coeffs.A1;
    // Has to come first, since all-zero words would also satisfy the low pass test.
    if (b0 == 0 && b1 == 0 && b2 == 0)
        return ResponseType::Unknown;
    // The order decides where structures overlap: words with B1 = 2*B0 that also equal -A1 are
    // reported as low pass, not notch.
    if (b2 == b0 && (b1 == 2 * b0 || b1 == 2 * b0 + 1))
        return ResponseType::LowPass;
    if (b2 == b0 && b1 == -2 * b0)
        return ResponseType::HighPass;
    if (b1 == 0 && b2 == -b0)
        return ResponseType::BandPass;
    if (b2 == b0 && b1 == -a1)
        return ResponseType::Notch;
    return ResponseType::Unknown;
}

const char* ResponseTypeName(ResponseType Type)
{
    switch (Type) {
    case ResponseType::LowPass: return "low pass";
    case ResponseType::HighPass: return "high pass";
    case ResponseType::BandPass: return "band pass";
    case ResponseType::Notch: return "notch";
    case ResponseType::Unknown: break;
    }
    return "unknown";
}

std::optional<double> DesignFrequencyHz(const Q24Coeffs& Coeffs)
{
    const double a1 = Coeffs.A1 / kQ24Scale;
    const double a2 = Coeffs.A2 / kQ24Scale;
    const double d = 1.0 - a2;
    if (!(d > 0.0))
        return std::nullopt;
    // With a1 = 0 the cosine is 0, the angle pi/2 and the result 12000 Hz. A value outside -1 to 1
    // has no angle.
    const double c = a1 / d;
    if (!(c >= -1.0 && c <= 1.0))
        return std::nullopt;
    return std::acos(c) * kSampleRateHz / (2.0 * std::numbers::pi);
}

std::optional<double> DesignQ(const Q24Coeffs& Coeffs)
{
    const std::optional<double> f = DesignFrequencyHz(Coeffs);
    if (!f)
        return std::nullopt;
    const double k = std::tan(std::numbers::pi * *f / kSampleRateHz);
    // For A1 = A2 = 0 the frequency is 12000 Hz, so k = 1, n = 4, damping = 2 and Q = 0.5. With a2
    // = -1 instead, n = 2 and damping = 0: no finite Q exists.
    const double n = 2.0 * (1.0 + k * k) / (1.0 - Coeffs.A2 / kQ24Scale);
    const double damping = n - 1.0 - k * k; // K/Q
    if (!(damping > 0.0) || !std::isfinite(k))
        return std::nullopt;
    return k / damping;
}

} // namespace zuv::emu
