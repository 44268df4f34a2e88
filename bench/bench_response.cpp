// The emulator's response curve: its cost for 1,000 log-spaced frequencies, and its error
// against an independent double-precision evaluation of H(e^jw) written out in real and
// imaginary parts, over the four responses at a grid of panel settings. Errors are reported
// as counters: max_rel_err (|H - H_ref| / |H_ref|), max_db_err (on the dB curve, both sides
// limited to the same floor and ceiling), curves and points.

#include "design/filter_response.h"
#include "emulator/dsp/response.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

using zuv::emu::Q24Coeffs;

constexpr int kPoints = 1000;
constexpr double kLowHz = 10.0;
constexpr double kHighHz = 24000.0;

std::vector<double> LogFrequencies()
{
    std::vector<double> f(kPoints);
    for (int i = 0; i < kPoints; ++i)
        f[static_cast<std::size_t>(i)] = kLowHz * std::pow(kHighHz / kLowHz, static_cast<double>(i) / (kPoints - 1));
    return f;
}

Q24Coeffs Words(const zuv::TBiquadCoeffs& c) { return Q24Coeffs{c.B0, c.B1, c.B2, c.A1, c.A2}; }

// H(e^jw) = (b0 + b1 e^-jw + b2 e^-2jw) / (1 - a1 e^-jw - a2 e^-2jw), A1 and A2 sign-inverted.
std::complex<double> Reference(const Q24Coeffs& q, double Hz)
{
    const double s = 1.0 / 16777216.0;
    const double b0 = q.B0 * s, b1 = q.B1 * s, b2 = q.B2 * s, a1 = q.A1 * s, a2 = q.A2 * s;
    const double w = 2.0 * std::numbers::pi * Hz / 48000.0;
    const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2.0 * w), s2 = std::sin(2.0 * w);
    const double nr = b0 + b1 * c1 + b2 * c2, ni = -(b1 * s1 + b2 * s2);
    const double dr = 1.0 - a1 * c1 - a2 * c2, di = a1 * s1 + a2 * s2;
    const double dd = dr * dr + di * di;
    return {(nr * dr + ni * di) / dd, (ni * dr - nr * di) / dd};
}

double ReferenceDb(const Q24Coeffs& q, double Hz)
{
    const double m = std::abs(Reference(q, Hz));
    const double db = m > 0.0 ? 20.0 * std::log10(m) : zuv::emu::kResponseFloorDb;
    return std::clamp(db, zuv::emu::kResponseFloorDb, zuv::emu::kResponseCeilingDb);
}

std::vector<Q24Coeffs> Settings()
{
    std::vector<Q24Coeffs> v;
    for (const zuv::TFilterResponseRow& row : zuv::FilterResponses)
        for (float note : {0.0f, 20.0f, 40.0f, 60.0f, 80.0f, 100.0f, 120.0f})
            for (float res : {-1.0f, -0.5f, 0.0f, 0.2f, 0.5f, 1.0f})
                v.push_back(Words(zuv::Design(row.Response, note, res)));
    return v;
}

// One curve of 1,000 points at the panel's default setting, as a response plot draws it.
void BM_ResponseCurve1000(benchmark::State& state)
{
    const std::vector<double> f = LogFrequencies();
    const Q24Coeffs q = Words(zuv::Design(zuv::TFilterResponse::LowPass, 80.0f, 0.2f));
    for (auto _ : state) {
        double sum = 0.0;
        for (double hz : f)
            sum += zuv::emu::MagnitudeDb(q, hz);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPoints);
}
BENCHMARK(BM_ResponseCurve1000)->Unit(benchmark::kMicrosecond);

void BM_ResponseAccuracy(benchmark::State& state)
{
    const std::vector<double> f = LogFrequencies();
    const std::vector<Q24Coeffs> sets = Settings();
    double maxRel = 0.0, maxDb = 0.0;
    for (auto _ : state) {
        for (const Q24Coeffs& q : sets)
            for (double hz : f) {
                const std::complex<double> ref = Reference(q, hz);
                const std::complex<double> got = zuv::emu::FrequencyResponse(q, hz);
                if (std::abs(ref) > 0.0)
                    maxRel = std::max(maxRel, std::abs(got - ref) / std::abs(ref));
                maxDb = std::max(maxDb, std::abs(zuv::emu::MagnitudeDb(q, hz) - ReferenceDb(q, hz)));
            }
    }
    state.counters["curves"] = static_cast<double>(sets.size());
    state.counters["points"] = kPoints;
    state.counters["max_rel_err"] = maxRel;
    state.counters["max_db_err"] = maxDb;
}
BENCHMARK(BM_ResponseAccuracy)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
