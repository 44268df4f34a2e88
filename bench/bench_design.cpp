// The coefficient design: one design of each response, and every panel setting.

#include "design/filter_response.h"
#include "design/panel_grid.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using zuv::TBiquadCoeffs;
using zuv::TFilterResponse;

// One design at the default setting (note 80, resonance 0.2), as the panel makes on each change.
void BM_Design(benchmark::State& state, TFilterResponse response)
{
    float note = 80.0f;
    float resonance = 0.2f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(note);
        benchmark::DoNotOptimize(resonance);
        TBiquadCoeffs c = zuv::Design(response, note, resonance);
        benchmark::DoNotOptimize(c);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
// One benchmark per response of the table, named after its display name without spaces
// (BM_Design/LowPass, ..., BM_Design/Notch).
const int DesignBenchmarks = [] {
    for (const zuv::TFilterResponseRow& row : zuv::FilterResponses) {
        std::string name = "BM_Design/";
        for (char c : row.Name)
            if (c != ' ')
                name += c;
        benchmark::RegisterBenchmark(name.c_str(), BM_Design, row.Response);
    }
    return 0;
}();

constexpr std::int64_t TableDesigns = std::int64_t{zuv::CutoffPositionCount} * zuv::ResonancePositionCount *
                                      static_cast<std::int64_t>(zuv::FilterResponseCount);

// Every panel setting x the four responses (965,604 designs), each designed on its own.
void BM_TableEachDesign(benchmark::State& state)
{
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (int cut = zuv::CutoffPositionMin; cut <= zuv::CutoffPositionMax; ++cut)
            for (int res = zuv::ResonancePositionMin; res <= zuv::ResonancePositionMax; ++res)
                for (const zuv::TFilterResponseRow& row : zuv::FilterResponses) {
                    const TBiquadCoeffs c = zuv::Design(row.Response, zuv::CutoffNoteAt(cut), zuv::ResonanceAt(res));
                    sum += c.B0 + c.A1;
                }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * TableDesigns);
}
BENCHMARK(BM_TableEachDesign)->Unit(benchmark::kMillisecond);

// The same table as zuv-design computes it: the note half once per cutoff position, the
// resonance half once per resonance position, the four responses from one front end.
void BM_TableSharedFrontEnd(benchmark::State& state)
{
    for (auto _ : state) {
        std::array<zuv::TResonanceHalf, zuv::ResonancePositionCount> halves;
        for (int res = zuv::ResonancePositionMin; res <= zuv::ResonancePositionMax; ++res)
            halves[static_cast<std::size_t>(res - zuv::ResonancePositionMin)] =
                zuv::DesignResonanceHalf(zuv::ResonanceAt(res));
        std::int64_t sum = 0;
        for (int cut = zuv::CutoffPositionMin; cut <= zuv::CutoffPositionMax; ++cut) {
            const zuv::TNoteHalf noteHalf = zuv::DesignNoteHalf(zuv::CutoffNoteAt(cut));
            for (const zuv::TResonanceHalf& half : halves) {
                const zuv::TDesignFrontEnd fe = zuv::JoinFrontEnd(noteHalf, half);
                for (const zuv::TFilterResponseRow& row : zuv::FilterResponses) {
                    const TBiquadCoeffs c = row.DesignFrom(fe);
                    sum += c.B0 + c.A1;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * TableDesigns);
}
BENCHMARK(BM_TableSharedFrontEnd)->Unit(benchmark::kMillisecond);

} // namespace
