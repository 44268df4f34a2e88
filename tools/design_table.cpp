#include "tools/design_table.h"

#include "design/panel_grid.h"

#include <array>

namespace zuv {

namespace {

constexpr std::array<TFilterResponse, TableResponseCount> TableResponses{
    TFilterResponse::LowPass, TFilterResponse::HighPass, TFilterResponse::BandPass, TFilterResponse::Notch};

static_assert(TableRowCount == std::int64_t{CutoffPositionCount} * ResonancePositionCount * TableResponseCount);

constexpr std::string_view MemhHeader =
    "// zuv-design coefficient ROM: 965604 designs x 5 words = 4828020 words.\n"
    "// One 32-bit two's-complement word per line, 8 hex digits, signed Q24 (1.0 = 0x01000000).\n"
    "// Each design is 5 words in the order B0 B1 B2 A1 A2 (A1 and A2 sign-inverted).\n"
    "// Designs in table order: cut_pos 0..1200 (outer), res_pos -100..100 (middle),\n"
    "// type 0 lp, 1 hp, 2 bp, 3 notch (inner).\n"
    "// Word address = ((cut_pos * 201 + (res_pos + 100)) * 4 + type) * 5 + field,\n"
    "// field 0 B0, 1 B1, 2 B2, 3 A1, 4 A2; the first word is at address 0.\n"
    "// note = 120 - cut_pos / 10, resonance = -(res_pos / 100), each as a 32-bit float.\n";

void AppendWords(TOutBuffer& Out, const TBiquadCoeffs& c)
{
    for (std::int32_t v : {c.B0, c.B1, c.B2, c.A1, c.A2}) {
        Out.AppendHex8(static_cast<std::uint32_t>(v));
        Out.Append('\n');
    }
}

void AppendCsvRow(TOutBuffer& Out, int cut, int res, TFilterResponse r, const TBiquadCoeffs& c)
{
    Out.AppendDecimal(cut);
    Out.Append(',');
    Out.AppendDecimal(res);
    Out.Append(',');
    Out.Append(ResponseKey(r));
    for (std::int32_t v : {c.B0, c.B1, c.B2, c.A1, c.A2}) {
        Out.Append(',');
        Out.AppendDecimal(v);
    }
    Out.Append('\n');
}

} // namespace

std::string_view ResponseKey(TFilterResponse Response)
{
    switch (Response) {
    case TFilterResponse::LowPass: return "lp";
    case TFilterResponse::HighPass: return "hp";
    case TFilterResponse::BandPass: return "bp";
    case TFilterResponse::Notch: return "notch";
    }
    return "?";
}

void WriteSingle(TOutBuffer& Out, const TBiquadCoeffs& c)
{
    bool first = true;
    for (std::int32_t v : {c.B0, c.B1, c.B2, c.A1, c.A2}) {
        if (!first)
            Out.Append(' ');
        first = false;
        Out.AppendDecimal(v);
    }
    Out.Append('\n');
}

void WriteTable(TOutBuffer& Out, TTableFormat Format)
{
    if (Format == TTableFormat::Csv)
        Out.Append("cut_pos,res_pos,type,B0,B1,B2,A1,A2\n");
    else
        Out.Append(MemhHeader);
    // The resonance half of the front end depends on the resonance alone: computed once per
    // position, not once per row.
    std::array<TResonanceHalf, ResonancePositionCount> resonanceHalves;
    for (int res = ResonancePositionMin; res <= ResonancePositionMax; ++res)
        resonanceHalves[static_cast<std::size_t>(res - ResonancePositionMin)] = DesignResonanceHalf(ResonanceAt(res));

    for (int cut = CutoffPositionMin; cut <= CutoffPositionMax && !Out.Failed(); ++cut) {
        const TNoteHalf noteHalf = DesignNoteHalf(CutoffNoteAt(cut));
        for (int res = ResonancePositionMin; res <= ResonancePositionMax; ++res) {
            const TDesignFrontEnd fe =
                JoinFrontEnd(noteHalf, resonanceHalves[static_cast<std::size_t>(res - ResonancePositionMin)]);
            for (TFilterResponse r : TableResponses) {
                const TBiquadCoeffs c = DesignFrom(r, fe);
                if (Format == TTableFormat::Csv)
                    AppendCsvRow(Out, cut, res, r, c);
                else
                    AppendWords(Out, c);
            }
        }
    }
}

} // namespace zuv
