/*
 * Turns the command line's arguments into a checked TDesignArgs or a one-line message. CLI11
 * collects raw text and option counts in a TDesignLine; ParseDesignArgs then answers help and
 * version, refuses unknown options and conflicting modes, and hands the line to ByUnits, ForTable
 * or ByPosition. Those three check their own arguments and fill in the default format. A fault
 * travels back as a value through Refused, and parser exceptions are caught on the way. The help
 * text takes its response names, codes and row count from the same tables the design code uses.
 */
#include "tools/design_args.h"

#include "cli/cli11_style.h"
#include "cli/house_style.h"
#include "common/quoting.h"
#include "design/engineering_units.h"
#include "design/panel_grid.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zuv {

namespace {

// The formats by name, in the order the help and the messages list them.
struct TFormatName {
    std::string_view Name;
    TOutputFormat Format;
    bool ForTable; // --table takes it
};
constexpr TFormatName FormatNames[] = {
    {"text", TOutputFormat::Text, false}, {"csv", TOutputFormat::Csv, true}, {"memh", TOutputFormat::Memh, true},
    {"coe", TOutputFormat::Coe, true},    {"mif", TOutputFormat::Mif, true},
};

// The match is exact and case-sensitive, so "CSV" and an empty name both give nullopt.
std::optional<TOutputFormat> FormatFromName(std::string_view Name)
{
    for (const TFormatName& f : FormatNames)
        if (f.Name == Name)
            return f.Format;
    return std::nullopt;
}

// "text, csv, memh, coe or mif"; with TableOnly, the formats --table takes.
std::string FormatList(bool TableOnly)
{
    std::vector<std::string_view> names;
    for (const TFormatName& f : FormatNames)
        if (f.ForTable || !TableOnly)
            names.push_back(f.Name);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The last name is joined by " or ", the ones between by a comma. With TableOnly four
        // names remain: i = 1 and 2 get ", " and i = 3 gets " or ", giving "csv, memh, coe or
        // mif".
        if (i > 0)
            list += i + 1 == names.size() ? " or " : ", ";
        list += names[i];
    }
    return list;
}

// The first line of a parser message, with every argument longer than the quoting limit cut
// as a quoted one is.
std::string ParserMessage(std::string Message, std::span<const std::string_view> Args)
{
    // Without a newline find gives npos, and substr then keeps the whole message.
    Message = Message.substr(0, Message.find('\n'));
    std::vector<std::string_view> longOnes;
    for (std::string_view a : Args)
        if (a.size() > QuotedLength)
            longOnes.push_back(a);
    // Longest first: where one long argument is contained in another, cutting the shorter one
    // first would alter the longer one's text in the message, and the search for it would then
    // fail.
    std::sort(longOnes.begin(), longOnes.end(), [](auto a, auto b) { return a.size() > b.size(); });
    for (std::string_view a : longOnes) {
        const std::string cut = OneLine(a);
        // The search resumes behind the inserted text, so a replacement is not searched again and
        // the loop ends.
        for (std::size_t at = Message.find(a); at != std::string::npos; at = Message.find(a, at + cut.size()))
            Message.replace(at, a.size(), cut);
    }
    return Printable(Message);
}

} // namespace

// to_chars without a precision writes the shortest form that reads back as the same float, 0.1f as
// "0.1". That form fits well within 32 characters, so the error code is not looked at. No
// terminator is written; r.ptr gives the length.
std::string FloatText(float Value)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, Value);
    return std::string(text, r.ptr);
}

std::optional<float> ParseDecimal(std::string_view Text)
{
    bool negative = false;
    // from_chars takes a leading minus but no plus, so both signs are removed here and the minus
    // is applied at the end. "+-5" leaves "-5", which the next check refuses.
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
    // The number must use up the whole text. "1.5x" stops at the x and "1e" at the e, so both are
    // refused; for a lone "." nothing is consumed at all.
    if (r.ptr != end)
        return std::nullopt;
    // On a range error from_chars leaves value untouched but still moves r.ptr past the number, so
    // the check for trailing text has already covered this case.
    if (r.ec == std::errc::result_out_of_range) {
        // Too large, or so small that it rounds to zero: strtof gives the nearest float of the
        // same well-formed text (0 on underflow, infinity on overflow, rejected below).
        const std::string copy(Text);
        value = std::strtof(copy.c_str(), nullptr);
    } else if (r.ec != std::errc{}) {
        return std::nullopt;
    }
    // "1e39" has become infinity by now and is refused, while "1e-50" has become 0 and passes.
    if (!std::isfinite(value))
        return std::nullopt;
    // Negating last keeps the sign of a zero: "-0" gives negative zero.
    return negative ? -value : value;
}

namespace {

// The command line as the parser takes it in, before it is checked.
struct TDesignLine {
    bool Table = false;
    std::string FormatName;
    std::vector<std::string> Positional;
    // Unconverted text; ByUnits hands the three to EngineeringSetting, which reports a bad value
    // through its error string.
    std::string ResponseKey, HzText, QText;
    bool Grid = false;
    // The options belong to the CLI::App, so these pointers are valid only while it lives. Their
    // count() tells a given option from an absent one, which the default values of the fields
    // cannot.
    CLI::Option* HelpOption = nullptr;
    CLI::Option* VersionOption = nullptr;
    CLI::Option* ResponseOption = nullptr;
    CLI::Option* HzOption = nullptr;
    CLI::Option* QOption = nullptr;
    CLI::Option* GridOption = nullptr;
    CLI::Option* FormatOption = nullptr;
};

// Registers the options and binds them to the fields of Line by reference, so Line must stay in
// place until parsing is over.
void AddDesignOptions(CLI::App& App, TDesignLine& Line)
{
    // Called without a name, this removes CLI11's built-in help flag. The name is then free for a
    // plain flag that is merely counted, where the built-in one would end parsing with an
    // exception.
    App.set_help_flag();
    // Unknown options collect in remaining() and don't throw, so ParseDesignArgs can look for
    // --help first and then name the unknown one itself.
    App.allow_extras();
    Line.HelpOption = App.add_flag("-h,--help");
    Line.VersionOption = App.add_flag("--version");
    App.add_flag("--table", Line.Table);
    // A repeated option is no error: of "--q 1 --q 2" the 2 counts.
    const auto last = CLI::MultiOptionPolicy::TakeLast;
    Line.ResponseOption = App.add_option("--response", Line.ResponseKey)->type_name("RESPONSE")->multi_option_policy(last);
    Line.HzOption = App.add_option("--hz", Line.HzText)->type_name("HZ")->multi_option_policy(last);
    Line.QOption = App.add_option("--q", Line.QText)->type_name("Q")->multi_option_policy(last);
    Line.GridOption = App.add_flag("--grid", Line.Grid);
    Line.FormatOption = App.add_option("--format", Line.FormatName)->type_name("FORMAT")->multi_option_policy(last);
    // The vector takes as many positional arguments as there are; how many are right depends on
    // the mode and is checked there.
    App.add_option("arguments", Line.Positional);
}

// Refused and Accepted keep the rule of the result: either Args is set and Error is empty, or Args
// is empty and Error tells why.
TDesignArgsResult Refused(std::string Message)
{
    return TDesignArgsResult{std::nullopt, std::move(Message)};
}

TDesignArgsResult Accepted(const TDesignArgs& Args)
{
    return TDesignArgsResult{Args, {}};
}

// One design by --response, --hz and --q.
TDesignArgsResult ByUnits(const TDesignLine& Line, std::optional<TOutputFormat> Format)
{
    // Checked before the missing options, so "lp --hz 440" is answered with the stray "lp" and not
    // with the absent --response.
    if (!Line.Positional.empty())
        return Refused("unexpected argument " + Quoted(Line.Positional.front()) + " beside --response, --hz and --q");
    // All three are needed; the first absent one in this order is named.
    for (const CLI::Option* o : {Line.ResponseOption, Line.HzOption, Line.QOption})
        if (o->count() == 0)
            return Refused("missing " + o->get_name() + " (a filter by units takes --response, --hz and --q)");
    std::string error;
    const std::optional<TEngineeringSetting> setting = EngineeringSetting(Line.ResponseKey, Line.HzText, Line.QText, Line.Grid, error);
    if (!setting)
        return Refused(error);
    TDesignArgs out;
    out.Mode = TDesignArgs::TMode::Single;
    out.Response = setting->Response;
    out.Note = setting->Note;
    out.Resonance = setting->Resonance;
    out.Format = Format.value_or(TOutputFormat::Text);
    // EngineeringSetting supplies the finished notice here, so LimitNotice() is not called for a
    // design by units.
    out.LimitNotice = setting->Said;
    return Accepted(out);
}

// Every panel setting, --table.
TDesignArgsResult ForTable(const TDesignLine& Line, std::optional<TOutputFormat> Format)
{
    if (!Line.Positional.empty())
        return Refused("unexpected argument " + Quoted(Line.Positional.front()) + " after --table");
    // An empty optional never equals Text, so this refuses only an explicit --format text; without
    // --format the table falls to Csv below.
    if (Format == TOutputFormat::Text)
        return Refused("--format text prints one design; the table is " + FormatList(true));
    TDesignArgs out;
    out.Mode = TDesignArgs::TMode::Table;
    out.Format = Format.value_or(TOutputFormat::Csv);
    return Accepted(out);
}

// The values the design limits, named with the value used instead, in one line (empty when
// none is limited). NoteText and ResonanceText: the arguments as given.
std::string LimitNotice(const TDesignArgs& Args, std::string_view NoteText, std::string_view ResonanceText)
{
    std::string notice;
    // A value counts as limited when the design's own function returns a different one, so the
    // limits are not repeated here as conditions. For a note of 130 used is 120, and the notice
    // quotes the text as typed beside it.
    if (const float used = DesignedNote(Args.Note); used != Args.Note)
        notice = "note " + Quoted(NoteText) + " lies above " + FloatText(used) + ": designed as " + FloatText(used);
    if (const float used = DesignedResonance(Args.Resonance); used != Args.Resonance) {
        if (!notice.empty())
            notice += "; ";
        notice += "resonance " + Quoted(ResonanceText) + " lies beyond -1..1: designed as " + FloatText(used);
    }
    return notice;
}

// One design by RESPONSE NOTE RESONANCE.
TDesignArgsResult ByPosition(const std::vector<std::string>& Positional, std::optional<TOutputFormat> Format)
{
    // The checks run from left to right, each count test just before the argument it guards is
    // read. So the leftmost fault is named: "lp abc" complains of NOTE, not of the missing
    // RESONANCE.
    if (Positional.empty())
        return Refused("missing RESPONSE NOTE RESONANCE (try --help)");
    const auto response = ResponseFromKey(Positional[0]);
    if (!response)
        return Refused("unknown response " + Quoted(Positional[0]) + " (expected " + ResponseKeyList() + ")");
    if (Positional.size() < 2)
        return Refused("missing NOTE and RESONANCE (try --help)");
    const auto note = ParseDecimal(Positional[1]);
    if (!note)
        return Refused("NOTE " + Quoted(Positional[1]) + " is not a decimal number within the 32-bit float range");
    if (Positional.size() < 3)
        return Refused("missing RESONANCE (try --help)");
    const auto resonance = ParseDecimal(Positional[2]);
    if (!resonance)
        return Refused("RESONANCE " + Quoted(Positional[2]) + " is not a decimal number within the 32-bit float range");
    if (Positional.size() > 3)
        return Refused("unexpected argument " + Quoted(Positional[3]));
    TDesignArgs out;
    out.Mode = TDesignArgs::TMode::Single;
    out.Response = *response;
    out.Note = *note;
    out.Resonance = *resonance;
    out.Format = Format.value_or(TOutputFormat::Text);
    // Must follow the assignments above, since LimitNotice() reads Note and Resonance from out.
    out.LimitNotice = LimitNotice(out, Positional[1], Positional[2]);
    return Accepted(out);
}

} // namespace

TDesignArgsResult ParseDesignArgs(std::span<const std::string_view> Args)
{
    CLI::App app("", "zuv-design");
    TDesignLine line;
    AddDesignOptions(app, line);
    // The parser takes its arguments last first.
    std::vector<std::string> reversed(Args.rbegin(), Args.rend());
    try {
        // parse() alters the vector it is given, so the handler below builds its list of arguments
        // from Args again. When that handler does not return, control goes on to the help and
        // version answers.
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // --help or --version met before the fault still answers, as it would without it.
        if (line.HelpOption->count() == 0 && line.VersionOption->count() == 0)
            return Refused(cli::ParseErrorText(app, e, std::vector<std::string>(Args.begin(), Args.end())) + " (try --help)");
    } catch (const std::exception& e) {
        return Refused(ParserMessage(e.what(), Args));
    }

    TDesignArgs out;
    // Help comes before version, and both come before the checks for unknown options, formats and
    // modes, so "--help --format xyz" still prints the help.
    if (line.HelpOption->count() > 0) {
        out.Mode = TDesignArgs::TMode::Help;
        return Accepted(out);
    }
    if (line.VersionOption->count() > 0) {
        out.Mode = TDesignArgs::TMode::Version;
        return Accepted(out);
    }
    // What the parser did not take: unknown options, and the "--" mark it keeps there too.
    for (const std::string& extra : app.remaining())
        if (extra != "--")
            return Refused("unknown option " + Quoted(extra) + " (try --help)");

    // Stays empty without --format, which leaves the default to the mode: Text for one design, Csv
    // for the table. A bad name is refused before the mode is looked at.
    std::optional<TOutputFormat> format;
    if (line.FormatOption->count() > 0) {
        format = FormatFromName(line.FormatName);
        if (!format)
            return Refused("unknown format " + Quoted(line.FormatName) + " (expected " + FormatList(false) + ")");
    }
    // One of the three options is enough to choose the mode by units; ByUnits then insists on the
    // other two.
    const bool units = line.ResponseOption->count() + line.HzOption->count() + line.QOption->count() > 0;
    if (units && line.Table)
        return Refused("--table prints every panel setting; leave out --response, --hz and --q");
    // The test also covers --table --grid, because units is false there.
    if (line.GridOption->count() > 0 && !units)
        return Refused("--grid belongs to --response, --hz and --q");
    if (units)
        return ByUnits(line, format);
    if (line.Table)
        return ForTable(line, format);
    // The mode when no option chose another; an empty command line ends here and gets the message
    // about the missing RESPONSE NOTE RESONANCE.
    return ByPosition(line.Positional, format);
}

std::string DesignHelpText()
{
    std::string responses;     // "lp (low pass), hp (high pass), bp (band pass) or notch"
    std::string keys;          // "lp, hp, bp, notch"
    std::string codes;         // "0 lp, 1 hp, 2 bp, 3 notch"
    for (const TFilterResponseRow& row : FilterResponses) {
        // First and last are found by comparing the Response values, which works as long as each
        // response has a single row in the table.
        const bool first = row.Response == FilterResponses.front().Response;
        const bool last = row.Response == FilterResponses.back().Response;
        if (!first) {
            responses += last ? " or " : ", ";
            keys += ", ";
            codes += ", ";
        }
        responses += row.Key;
        // The name in ASCII lower case. It is added in brackets only when it differs from the key,
        // so a row whose name is its key in capitals is not printed twice.
        std::string name;
        for (char c : row.Name)
            name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (name != row.Key)
            responses += " (" + name + ")";
        keys += row.Key;
        codes += std::to_string(static_cast<int>(row.Response)) + " " + std::string(row.Key);
    }
    std::string text = R"(Usage:
  zuv-design [--format FORMAT] RESPONSE NOTE RESONANCE
  zuv-design [--format FORMAT] --response RESPONSE --hz HZ --q Q [--grid]
  zuv-design --table [--format FORMAT]
  zuv-design --help | --version

The panel's biquad coefficients in signed Q24 fixed point (1.0 = 16777216) for
48 kHz, bit for bit as the panel sends them. One design is printed as B0 B1 B2
A1 A2, decimal integers on one line; A1 and A2 are sign-inverted:
y = B0 x0 + B1 x1 + B2 x2 + A1 y1 + A2 y2.

Arguments:
  RESPONSE          {responses}
  NOTE              the cutoff or centre as a note number (57 = 440 Hz; above
                    120 counts as 120)
  RESONANCE         the base-10 logarithm of Q (limited to -1..1)
                    NOTE and RESONANCE are decimal numbers, taken as the
                    nearest 32-bit floats; a limited value is named on standard
                    error. Put -- before a negative number that starts with a
                    point (-- lp -.5 0).

Options:
  --response RESPONSE, --hz HZ, --q Q
                    one design by its response, its cutoff or centre in Hz and
                    its quality factor, at the exact note and resonance those
                    give (named on standard error), designed as the panel
                    designs
  --grid            with --hz and --q: the nearest steps of the panel's sliders
                    instead (0.1 of a note, 0.01 of resonance)
  --table           every panel setting as CSV with the header
                    cut_pos,res_pos,type,B0,B1,B2,A1,A2: cut_pos 0..1200
                    (outer), res_pos -100..100 (middle), type {keys}
                    (inner); {rows} rows. The note is 120 - cut_pos/10 and the
                    resonance -(res_pos/100), each stored as a 32-bit float, as
                    the panel's sliders give them.
  --format FORMAT   text: one design as above (the default for one design)
                    csv: one design as B0,B1,B2,A1,A2, as zuv-emulator render
                    --coeffs takes it; the table as above (its default)
                    memh: a ROM initialisation file: after a // comment block,
                    one 32-bit two's-complement word per line in 8 hex digits
                    coe: a memory coefficient file: radix 16, the same words
                    mif: a memory initialisation file: width 32, hex addresses
                    and data
                    In the memory files every design is 5 words, B0 B1 B2 A1
                    A2; in the table's the word address is
                    ((cut_pos*201 + res_pos+100)*{count} + type)*5 + field,
                    with type {codes} and field 0 B0,
                    1 B1, 2 B2, 3 A1, 4 A2.
  -h, --help        this text
  --version         the version

An option's value may follow as the next argument or after '='; -- ends the
options.
Exit status: 0 on success, 1 when standard output cannot be written, 2 on a bad
command line.
)";
    // Replaces the first occurrence of a field, which suffices because each stands once in the
    // text above; a field not found is passed over.
    const auto put = [&](std::string_view field, const std::string& value) {
        const std::size_t at = text.find(field);
        if (at != std::string::npos)
            text.replace(at, field.size(), value);
    };
    put("{responses}", responses);
    put("{keys}", keys);
    // 1201 cutoff positions x 201 resonance positions x 4 responses = 965604 rows.
    put("{rows}", std::to_string(std::int64_t{CutoffPositionCount} * ResonancePositionCount *
                                 static_cast<std::int64_t>(FilterResponseCount)));
    put("{codes}", codes);
    put("{count}", std::to_string(FilterResponseCount));
    return text + "\n" + cli::BugReportLine();
}

} // namespace zuv
