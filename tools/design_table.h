#pragma once
// The table of every panel setting: tbCutoff position 0..1200 (outer), tbRes position -100..100
// (middle), the four responses in the order lp, hp, bp, notch (inner).

#include "design/coeffs.h"
#include "tools/design_args.h"
#include "tools/out_buffer.h"

#include <cstdint>
#include <string_view>

namespace zuv {

inline constexpr int TableResponseCount = 4;
inline constexpr std::int64_t TableRowCount = std::int64_t{1201} * 201 * TableResponseCount; // 965604
inline constexpr int WordsPerDesign = 5;

// "lp", "hp", "bp" or "notch".
std::string_view ResponseKey(TFilterResponse Response);

// Appends "B0 B1 B2 A1 A2\n".
void WriteSingle(TOutBuffer& Out, const TBiquadCoeffs& Coeffs);

// Appends the whole table in Format. Stops early once Out has failed; the caller learns of it
// from Out.Finish().
void WriteTable(TOutBuffer& Out, TTableFormat Format);

} // namespace zuv
