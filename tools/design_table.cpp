#include "tools/design_table.h"

#include <array>
#include <string>

namespace zuv {

namespace {

// The comment block before the words of the memh table, with the type codes and the counts
// of the response table.
void AppendMemhHeader(TOutBuffer& Out)
{
    const auto Count = [&](std::int64_t n) { Out.Append(std::to_string(n)); };
    Out.Append("// zuv-design coefficient ROM: ");
    Count(TableRowCount);
    Out.Append(" designs x 5 words = ");
    Count(TableRowCount * WordsPerDesign);
    Out.Append(" words.\n"
               "// One 32-bit two's-complement word per line, 8 hex digits, signed Q24 (1.0 = 0x01000000).\n"
               "// Each design is 5 words in the order B0 B1 B2 A1 A2 (A1 and A2 sign-inverted).\n"
               "// Designs in table order: cut_pos 0..1200 (outer), res_pos -100..100 (middle),\n"
               "// type ");
    for (const TFilterResponseRow& row : FilterResponses) {
        if (row.Response != FilterResponses.front().Response)
            Out.Append(", ");
        Count(static_cast<std::int64_t>(row.Response));
        Out.Append(' ');
        Out.Append(row.Key);
    }
    Out.Append(" (inner).\n"
               "// Word address = ((cut_pos * 201 + (res_pos + 100)) * ");
    Count(TableResponseCount);
    Out.Append(" + type) * 5 + field,\n"
               "// field 0 B0, 1 B1, 2 B2, 3 A1, 4 A2; the first word is at address 0.\n"
               "// note = 120 - cut_pos / 10, resonance = -(res_pos / 100), each as a 32-bit float.\n");
}

void AppendWords(TOutBuffer& Out, const TBiquadCoeffs& c)
{
    for (std::int32_t v : {c.B0, c.B1, c.B2, c.A1, c.A2}) {
        Out.AppendHex8(static_cast<std::uint32_t>(v));
        Out.Append('\n');
    }
}

void AppendCsvRow(TOutBuffer& Out, int cut, int res, std::string_view key, const TBiquadCoeffs& c)
{
    Out.AppendDecimal(cut);
    Out.Append(',');
    Out.AppendDecimal(res);
    Out.Append(',');
    Out.Append(key);
    for (std::int32_t v : {c.B0, c.B1, c.B2, c.A1, c.A2}) {
        Out.Append(',');
        Out.AppendDecimal(v);
    }
    Out.Append('\n');
}

} // namespace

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
        AppendMemhHeader(Out);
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
            for (const TFilterResponseRow& row : FilterResponses) {
                const TBiquadCoeffs c = row.DesignFrom(fe);
                if (Format == TTableFormat::Csv)
                    AppendCsvRow(Out, cut, res, row.Key, c);
                else
                    AppendWords(Out, c);
            }
        }
    }
}

} // namespace zuv
