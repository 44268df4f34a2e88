/*
 * Designs the filter for one setting or for the whole panel and prints the coefficients as text,
 * CSV or a memory file. ForEachSetting drives both kinds of table and passes each design to a
 * callback, which appends a CSV row or five words to a TMemoryFile. In a memory file the order of
 * the calls alone places a word, so the loops, the word order in AppendWords and the address
 * formula in TableComment must change together.
 */
#include "tools/design_table.h"

#include "tools/memory_file.h"

#include <array>
#include <string>
#include <vector>

namespace zuv {

namespace {

// The type codes of the responses: "0 lp, 1 hp, 2 bp, 3 notch".
std::string TypeCodes()
{
    // The number printed is the enumerator's value, whereas ForEachSetting writes in row order.
    // The address formula holds only while each value equals the row's place in FilterResponses.
    std::string codes;
    for (const TFilterResponseRow& row : FilterResponses) {
        if (row.Response != FilterResponses.front().Response)
            codes += ", ";
        codes += std::to_string(static_cast<int>(row.Response)) + " " + std::string(row.Key);
    }
    return codes;
}

const std::string WordLine = "One 32-bit two's-complement word per line, 8 hex digits, signed Q24 (1.0 = 0x01000000).";

// The comment of the table's memory files: what the words are and how they are addressed.
std::vector<std::string> TableComment()
{
    // The formula checked at the last word, cut_pos 1200, res_pos 100, type 3, field 4: ((1200 *
    // 201 + 200) * 4 + 3) * 5 + 4 = 4828019, one less than the 965604 * 5 = 4828020 words.
    return {
        "zuv-design coefficient ROM: " + std::to_string(TableRowCount) + " designs x 5 words = " +
            std::to_string(TableRowCount * WordsPerDesign) + " words.",
        WordLine,
        "Each design is 5 words in the order B0 B1 B2 A1 A2 (A1 and A2 sign-inverted).",
        "Designs in table order: cut_pos 0..1200 (outer), res_pos -100..100 (middle),",
        "type " + TypeCodes() + " (inner).",
        "Word address = ((cut_pos * 201 + (res_pos + 100)) * " + std::to_string(TableResponseCount) +
            " + type) * 5 + field,",
        "field 0 B0, 1 B1, 2 B2, 3 A1, 4 A2; the first word is at address 0.",
        "note = 120 - cut_pos / 10, resonance = -(res_pos / 100), each as a 32-bit float.",
    };
}

// The cast keeps the two's-complement bits of a negative coefficient: -1 becomes 0xffffffff.
void AppendWords(TMemoryFile& File, const TBiquadCoeffs& c)
{
    for (std::int32_t v : {c.B0, c.B1, c.B2, c.A1, c.A2})
        File.Word(static_cast<std::uint32_t>(v));
}

// The fields follow the header line that WriteTable appends. The type column holds the response's
// key, not its number, so a row begins like "0,-100,lp,".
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

// Calls Row(cut, res, response row, coefficients) for every setting in table order, until Out
// has failed.
template <typename TRow> void ForEachSetting(TOutBuffer& Out, TRow&& Row)
{
    // The resonance half of the front end depends on the resonance alone: computed once per
    // position, not once per row.
    std::array<TResonanceHalf, ResonancePositionCount> resonanceHalves;
    // Subtracting the minimum turns positions -100..100 into indices 0..200, which fills all 201
    // entries before the main loop reads them.
    for (int res = ResonancePositionMin; res <= ResonancePositionMax; ++res)
        resonanceHalves[static_cast<std::size_t>(res - ResonancePositionMin)] = DesignResonanceHalf(ResonanceAt(res));

    // A failure of Out is noticed once per cutoff position, so up to 201 * 4 = 804 further rows
    // may still be passed on before the loop ends.
    for (int cut = CutoffPositionMin; cut <= CutoffPositionMax && !Out.Failed(); ++cut) {
        const TNoteHalf noteHalf = DesignNoteHalf(CutoffNoteAt(cut));
        for (int res = ResonancePositionMin; res <= ResonancePositionMax; ++res) {
            // The joined front end serves all responses of this pair of positions; only DesignFrom
            // differs between them.
            const TDesignFrontEnd fe =
                JoinFrontEnd(noteHalf, resonanceHalves[static_cast<std::size_t>(res - ResonancePositionMin)]);
            for (const TFilterResponseRow& row : FilterResponses)
                Row(cut, res, row, row.DesignFrom(fe));
        }
    }
}

} // namespace

void WriteSingle(TOutBuffer& Out, const TBiquadCoeffs& c, TOutputFormat Format, TFilterResponse Response, float Note,
                 float Resonance)
{
    // Text and Csv are finished inside the switch and return; the memory formats break out to the
    // code below it.
    switch (Format) {
    case TOutputFormat::Text:
    case TOutputFormat::Csv: {
        const char separator = Format == TOutputFormat::Csv ? ',' : ' ';
        bool first = true;
        for (std::int32_t v : {c.B0, c.B1, c.B2, c.A1, c.A2}) {
            if (!first)
                Out.Append(separator);
            first = false;
            Out.AppendDecimal(v);
        }
        Out.Append('\n');
        return;
    }
    case TOutputFormat::Memh:
    case TOutputFormat::Coe:
    case TOutputFormat::Mif: break;
    }
    const std::vector<std::string> comment = {
        "zuv-design " + std::string(ResponseKey(Response)) + " " + FloatText(Note) + " " + FloatText(Resonance) +
            ": one design, 5 words B0 B1 B2 A1 A2 (A1 and A2 sign-inverted).",
        WordLine,
    };
    // The constructor already appends comment and header, so it must run before the words. Its
    // depth equals the five words AppendWords writes, which lets the file close properly.
    TMemoryFile file(Out, Format, WordsPerDesign, comment);
    AppendWords(file, c);
    file.Finish();
}

void WriteTable(TOutBuffer& Out, TOutputFormat Format)
{
    switch (Format) {
    case TOutputFormat::Csv:
    case TOutputFormat::Text:
        Out.Append("cut_pos,res_pos,type,B0,B1,B2,A1,A2\n");
        ForEachSetting(Out, [&](int cut, int res, const TFilterResponseRow& row, const TBiquadCoeffs& c) {
            AppendCsvRow(Out, cut, res, row.Key, c);
        });
        return;
    case TOutputFormat::Memh:
    case TOutputFormat::Coe:
    case TOutputFormat::Mif: break;
    }
    TMemoryFile file(Out, Format, static_cast<std::uint64_t>(TableRowCount * WordsPerDesign), TableComment());
    // The positions are ignored because the file numbers its words by arrival.
    ForEachSetting(Out, [&](int, int, const TFilterResponseRow&, const TBiquadCoeffs& c) { AppendWords(file, c); });
    file.Finish();
}

} // namespace zuv
