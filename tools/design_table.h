#pragma once
// One design or the table of every panel setting, in each output format. The table runs over
// tbCutoff position 0..1200 (outer), tbRes position -100..100 (middle) and the responses in
// the order of their type codes, lp, hp, bp, notch (inner).

#include "design/filter_response.h"
#include "design/panel_grid.h"
#include "tools/design_args.h"
#include "tools/out_buffer.h"

#include <cstdint>
#include <string_view>

namespace zuv {

inline constexpr int TableResponseCount = static_cast<int>(FilterResponseCount);
inline constexpr std::int64_t TableRowCount =
    std::int64_t{CutoffPositionCount} * ResonancePositionCount * TableResponseCount; // 965604
inline constexpr int WordsPerDesign = 5;

// Appends one design: "B0 B1 B2 A1 A2\n" (Text), "B0,B1,B2,A1,A2\n" (Csv), or a memory file of
// its five words whose comment names Response, Note and Resonance.
void WriteSingle(TOutBuffer& Out, const TBiquadCoeffs& Coeffs, TOutputFormat Format, TFilterResponse Response,
                 float Note, float Resonance);

// Appends the whole table in Format (Csv, Memh, Coe or Mif; Text is taken as Csv). Stops early
// once Out has failed; the caller learns of it from Out.Finish().
void WriteTable(TOutBuffer& Out, TOutputFormat Format);

} // namespace zuv
