#include "tools/design_args.h"

#include "design/panel_grid.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zuv {

namespace {

bool LooksLikeNumber(std::string_view s)
{
    if (!s.empty() && (s[0] == '-' || s[0] == '+'))
        s.remove_prefix(1);
    return !s.empty() && ((s[0] >= '0' && s[0] <= '9') || s[0] == '.');
}

std::string Quoted(std::string_view s)
{
    std::string q;
    q.reserve(s.size() + 2);
    q.push_back('\'');
    q.append(s);
    q.push_back('\'');
    return q;
}

} // namespace

std::optional<float> ParseDecimal(std::string_view Text)
{
    bool negative = false;
    if (!Text.empty() && (Text[0] == '+' || Text[0] == '-')) {
        negative = Text[0] == '-';
        Text.remove_prefix(1);
    }
    // Only digits and a point may start the number: rules out "inf", "nan" and a second sign.
    if (Text.empty() || !((Text[0] >= '0' && Text[0] <= '9') || Text[0] == '.'))
        return std::nullopt;
    float value = 0;
    const char* end = Text.data() + Text.size();
    const auto r = std::from_chars(Text.data(), end, value, std::chars_format::general);
    if (r.ptr != end)
        return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large, or so small that it rounds to zero: strtof gives the nearest float of the
        // same well-formed text (0 on underflow, infinity on overflow, rejected below).
        const std::string copy(Text);
        value = std::strtof(copy.c_str(), nullptr);
    } else if (r.ec != std::errc{}) {
        return std::nullopt;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

TDesignArgsResult ParseDesignArgs(std::span<const std::string_view> Args)
{
    const auto fail = [](std::string message) { return TDesignArgsResult{std::nullopt, std::move(message)}; };

    for (std::string_view a : Args)
        if (a == "--help" || a == "-h")
            return {TDesignArgs{}, {}};

    bool table = false;
    std::optional<TTableFormat> format;
    std::vector<std::string_view> positional;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        const std::string_view a = Args[i];
        if (a == "--table") {
            table = true;
        } else if (a == "--format" || a.starts_with("--format=")) {
            std::string_view value;
            if (a == "--format") {
                if (i + 1 >= Args.size())
                    return fail("--format needs a value, csv or memh");
                value = Args[++i];
            } else {
                value = a.substr(9);
            }
            if (value == "csv")
                format = TTableFormat::Csv;
            else if (value == "memh")
                format = TTableFormat::Memh;
            else
                return fail("unknown format " + Quoted(value) + " (expected csv or memh)");
        } else if (a.size() > 1 && a[0] == '-' && !LooksLikeNumber(a)) {
            return fail("unknown option " + Quoted(a) + " (try --help)");
        } else {
            positional.push_back(a);
        }
    }

    TDesignArgs out;
    if (table) {
        if (!positional.empty())
            return fail("unexpected argument " + Quoted(positional.front()) + " after --table");
        out.Mode = TDesignArgs::TMode::Table;
        out.Format = format.value_or(TTableFormat::Csv);
        return {out, {}};
    }
    if (format)
        return fail("--format applies only to --table");
    if (positional.empty())
        return fail("missing RESPONSE NOTE RESONANCE (try --help)");

    const auto response = ResponseFromKey(positional[0]);
    if (!response)
        return fail("unknown response " + Quoted(positional[0]) + " (expected " + ResponseKeyList() + ")");
    if (positional.size() < 2)
        return fail("missing NOTE and RESONANCE (try --help)");
    const auto note = ParseDecimal(positional[1]);
    if (!note)
        return fail("NOTE " + Quoted(positional[1]) + " is not a decimal number within the 32-bit float range");
    if (positional.size() < 3)
        return fail("missing RESONANCE (try --help)");
    const auto resonance = ParseDecimal(positional[2]);
    if (!resonance)
        return fail("RESONANCE " + Quoted(positional[2]) + " is not a decimal number within the 32-bit float range");
    if (positional.size() > 3)
        return fail("unexpected argument " + Quoted(positional[3]));

    out.Mode = TDesignArgs::TMode::Single;
    out.Response = *response;
    out.Note = *note;
    out.Resonance = *resonance;
    return {out, {}};
}

std::string DesignHelpText()
{
    std::string responses;     // "lp (low pass), hp (high pass), bp (band pass) or notch"
    std::string keys;          // "lp, hp, bp, notch"
    std::string codes;         // "0 lp, 1 hp, 2 bp, 3 notch"
    for (const TFilterResponseRow& row : FilterResponses) {
        const bool first = row.Response == FilterResponses.front().Response;
        const bool last = row.Response == FilterResponses.back().Response;
        if (!first) {
            responses += last ? " or " : ", ";
            keys += ", ";
            codes += ", ";
        }
        responses += row.Key;
        std::string name;
        for (char c : row.Name)
            name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (name != row.Key)
            responses += " (" + name + ")";
        keys += row.Key;
        codes += std::to_string(static_cast<int>(row.Response)) + " " + std::string(row.Key);
    }
    std::string text = R"(Usage:
  zuv-design RESPONSE NOTE RESONANCE
  zuv-design --table [--format csv|memh]
  zuv-design --help

The panel's biquad coefficients in signed Q24 fixed point (1.0 = 16777216) for 48 kHz,
bit for bit as the panel sends them.

  RESPONSE NOTE RESONANCE
      One design. RESPONSE is {responses}.
      NOTE is the cutoff or centre as a note number (57 = 440 Hz; above 120 counts as 120),
      RESONANCE the base-10 logarithm of Q (limited to -1..1). Both are decimal numbers,
      taken as the nearest 32-bit floats. Prints B0 B1 B2 A1 A2 as decimal integers on one
      line; A1 and A2 are sign-inverted: y = B0 x0 + B1 x1 + B2 x2 + A1 y1 + A2 y2.

  --table
      Every panel setting as CSV with the header cut_pos,res_pos,type,B0,B1,B2,A1,A2:
      cut_pos 0..1200 (outer), res_pos -100..100 (middle), type {keys} (inner);
      {rows} rows. The note is 120 - cut_pos/10 and the resonance -(res_pos/100), each stored
      as a 32-bit float, as the panel's sliders give them.

  --table --format memh
      The same table as a ROM initialisation file: after a // comment block, one 32-bit
      two's-complement word per line in 8 hex digits, B0 B1 B2 A1 A2 for each setting in
      table order. Word address = ((cut_pos*201 + res_pos+100)*{count} + type)*5 + field, with
      type {codes} and field 0 B0, 1 B1, 2 B2, 3 A1, 4 A2.
      --format csv is the default.

  --help, -h
      This text.

Exit status: 0 on success, 1 when standard output cannot be written, 2 on a bad command line.
)";
    const auto put = [&](std::string_view field, const std::string& value) {
        const std::size_t at = text.find(field);
        if (at != std::string::npos)
            text.replace(at, field.size(), value);
    };
    put("{responses}", responses);
    put("{keys}", keys);
    put("{rows}", std::to_string(std::int64_t{CutoffPositionCount} * ResonancePositionCount *
                                 static_cast<std::int64_t>(FilterResponseCount)));
    put("{codes}", codes);
    put("{count}", std::to_string(FilterResponseCount));
    return text;
}

} // namespace zuv
