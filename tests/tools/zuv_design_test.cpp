// zuv-design run as a program: one design in each format, the CSV table, the memory files
// read back by parsers of their own, limited values, bad command lines, failed writes.

#include "tests/support/shell_command.h"
#include "tests/support/tool_run.h"
#include "zuv_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace zuv::test {
namespace {

// The path is passed to RunTool with an argument list, and in the pipe and render tests it is
// pasted between single quotes into a shell command.
const std::string Binary = ZUV_DESIGN_BINARY;

// 1201 cut positions (0 to 1200) times 201 resonance positions (-100 to 100) times 4 responses is
// 965604. The CSV table has one more line, its header, and the memory formats hold five words for
// each row.
constexpr std::size_t RowCount = 965604;
constexpr int TypeCount = 4;
constexpr int ResCount = 201;

// The views point into the caller's text, which must outlive them. A final newline adds no empty
// line, so "a\n" gives one line, while an empty line in the middle is kept as an empty view.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        if (nl == std::string_view::npos) {
            lines.push_back(text); // an unterminated last line
            break;
        }
        lines.push_back(text.substr(0, nl));
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// Index of a setting in table order: cut_pos outer, res_pos middle, type inner.
std::size_t SettingIndex(int cut, int res, int type)
{
    // Adding 100 moves res_pos from -100..100 to 0..200. The default low pass (400, -20, 0) gives
    // (400 * 201 + 80) * 4 + 0 = 321920, and the last setting (1200, 100, 3) gives 965603, which
    // is RowCount - 1. Nothing here checks ranges, so a position out of range would silently name
    // another row.
    return (static_cast<std::size_t>(cut) * ResCount + static_cast<std::size_t>(res + 100)) * TypeCount +
           static_cast<std::size_t>(type);
}

// ---- One design -------------------------------------------------------------------------------

struct SingleCase {
    // Becomes the last part of the GoogleTest test name, so it must be unique within the table and
    // free of spaces and punctuation.
    const char* Name;
    std::vector<std::string> Args;
    // The whole of standard output, with its newline, in the order B0 B1 B2 A1 A2.
    const char* Expected;
    const char* ExpectedErr = ""; // the one line naming a limited value, or nothing
};

// The full line on standard error. A limited value is a notice and not an error, so the exit
// status stays 0.
const char* const NoteLimited130 = "zuv-design: note '130' lies above 120: designed as 120\n";
const char* const ResonanceLimited2 = "zuv-design: resonance '2' lies beyond -1..1: designed as 1\n";

// B1 is listed as its own rounded value and cannot be derived from B0: for note 57 it is 27041,
// while twice B0 is 27040. The limited cases repeat the numbers of the limit itself, so
// Res2_IsRes1 expects what Note0_Res1_hp does. A note of -1000 expects no message, unlike one
// above 120, and when both values are limited the two notices share one line.
const SingleCase SingleCases[] = {
    {"Default_lp", {"lp", "80", "0.2"}, "184962 369924 184962 30676321 -14638953\n"},
    {"Default_hp", {"hp", "80", "0.2"}, "15523123 -31046246 15523123 30676321 -14638953\n"},
    {"Default_bp", {"bp", "80", "0.2"}, "1254094 0 -1254094 30676321 -14638953\n"},
    {"Default_notch", {"notch", "80", "0.2"}, "15708085 -30676321 15708085 30676321 -14638953\n"},
    {"Note0_hp", {"hp", "0", "0"}, "16759261 -33518522 16759261 33518484 -16741345\n"},
    {"Note120_notch", {"notch", "120", "0"}, "11927083 13879500 11927083 -13879500 -7076950\n"},
    {"Note130_IsNote120", {"lp", "130", "0"}, "9433416 18866832 9433416 -13879500 -7076950\n", NoteLimited130},
    {"Note57_lp", {"lp", "57", "0"}, "13520 27041 13520 32561604 -15838471\n"},
    {"Note111_5_Tie_lp", {"lp", "111.5", "0"}, "4359002 8718005 4359002 5130601 -5789395\n"},
    {"Note0_Res1_hp", {"hp", "0", "1"}, "16775402 -33550804 16775402 33550766 -16773626\n"},
    {"Res2_IsRes1", {"hp", "0", "2"}, "16775402 -33550804 16775402 33550766 -16773626\n", ResonanceLimited2},
    {"Note120_Res1_bp", {"bp", "120", "1"}, "13406570 0 -13406570 -18760680 -15466047\n"},
    {"BothLimited_bp",
     {"bp", "1e3", "1.5"},
     "13406570 0 -13406570 -18760680 -15466047\n",
     "zuv-design: note '1e3' lies above 120: designed as 120; resonance '1.5' lies beyond -1..1: designed as 1\n"},
    {"ExponentAndSign", {"lp", "+8e1", "2E-1"}, "184962 369924 184962 30676321 -14638953\n"},
    {"NegativeNote", {"hp", "-1000", "0"}, "16777216 -33554432 16777216 33554432 -16777216\n"},
    // The option forms: value after a space or after '=', options before or after the
    // arguments, "--" before them.
    {"Csv", {"--format", "csv", "lp", "80", "0.2"}, "184962,369924,184962,30676321,-14638953\n"},
    {"CsvWithEquals", {"--format=csv", "hp", "80", "0.2"}, "15523123,-31046246,15523123,30676321,-14638953\n"},
    {"CsvAfterArguments", {"notch", "80", "0.2", "--format", "csv"}, "15708085,-30676321,15708085,30676321,-14638953\n"},
    {"LastFormatWins", {"--format", "memh", "--format=text", "bp", "80", "0.2"}, "1254094 0 -1254094 30676321 -14638953\n"},
    {"DoubleDashBeforeArguments", {"--", "hp", "-1000", "0"}, "16777216 -33554432 16777216 33554432 -16777216\n"},
    {"DoubleDashAmongArguments", {"--format", "csv", "lp", "--", "80", "0.2"}, "184962,369924,184962,30676321,-14638953\n"},
};

class SingleDesignTest : public ::testing::TestWithParam<SingleCase> {};

// Both streams are compared whole, so an extra space, a missing newline or an unexpected notice
// fails the case.
TEST_P(SingleDesignTest, PrintsPublishedCoefficients)
{
    const SingleCase& c = GetParam();
    const TToolResult r = RunTool(Binary, c.Args);
    EXPECT_EQ(r.ExitStatus, 0) << r.Err;
    EXPECT_EQ(r.Out, c.Expected);
    EXPECT_EQ(r.Err, c.ExpectedErr);
}

// The generator names each test after its case, so a failure reads as Default_lp and not as an
// index.
INSTANTIATE_TEST_SUITE_P(Published, SingleDesignTest, ::testing::ValuesIn(SingleCases),
                         [](const ::testing::TestParamInfo<SingleCase>& info) { return std::string(info.param.Name); });

// ---- Bad command lines ------------------------------------------------------------------------

struct BadCase {
    const char* Name;
    std::vector<std::string> Args;
};

// Some of these differ from an accepted line by a detail. 1e3 is a finite note and is limited, but
// 1e60 is beyond what a 32-bit float can hold and is refused. The newline inside "l\np" would make
// a second line of the message if it were echoed raw. After "--" the text --table counts as a
// fourth argument and not as an option.
const BadCase BadCases[] = {
    {"NoArguments", {}},
    {"UnknownResponse", {"lowpass", "80", "0.2"}},
    {"NoteNotANumber", {"lp", "abc", "0.2"}},
    {"ResonanceTrailingText", {"lp", "80", "0.2x"}},
    {"NoteNaN", {"lp", "nan", "0"}},
    {"NoteInfinite", {"lp", "inf", "0"}},
    {"NoteTooLarge", {"lp", "1e60", "0"}},
    {"EmptyNumber", {"lp", "", "0"}},
    {"MissingResonance", {"lp", "80"}},
    {"MissingNote", {"hp"}},
    {"ExtraArgument", {"lp", "80", "0.2", "1"}},
    {"UnknownOption", {"--bogus"}},
    {"UnknownShortOption", {"-x", "lp", "80", "0.2"}},
    {"UnknownFormat", {"--table", "--format", "xml"}},
    {"FormatWithoutValue", {"--table", "--format"}},
    {"FormatWithEmptyValue", {"--format=", "lp", "80", "0.2"}},
    {"TextForTable", {"--table", "--format", "text"}},
    {"TableWithDesign", {"--table", "lp", "80", "0.2"}},
    {"OptionAfterDoubleDashIsAnArgument", {"lp", "80", "0.2", "--", "--table"}},
    {"ControlCharacterInResponse", {"l\np", "80", "0.2"}},
    {"UnitsWithoutQ", {"--response", "lp", "--hz", "1000"}},
    {"UnitsZeroHz", {"--response", "lp", "--hz", "0", "--q", "1"}},
    {"UnitsNegativeQ", {"--response", "lp", "--hz", "1000", "--q", "-1"}},
    {"UnitsUnknownResponse", {"--response", "lowpass", "--hz", "1000", "--q", "1"}},
    {"UnitsBesideArguments", {"--response", "lp", "--hz", "1000", "--q", "1", "lp", "80", "0.2"}},
    {"UnitsWithTable", {"--table", "--response", "lp", "--hz", "1000", "--q", "1"}},
    {"GridWithoutUnits", {"--grid", "lp", "80", "0.2"}},
};

class BadArgumentsTest : public ::testing::TestWithParam<BadCase> {};

// Checks the shape that bad command lines share and leaves the wording to the tests below.
// Standard output must stay empty, so that a script capturing it cannot take an error for
// coefficients.
TEST_P(BadArgumentsTest, OneLineOnStderrAndStatus2)
{
    const TToolResult r = RunTool(Binary, GetParam().Args);
    EXPECT_EQ(r.ExitStatus, 2);
    EXPECT_EQ(r.Out, "");
    // Has to stop the test here, because back() on an empty string is undefined.
    ASSERT_FALSE(r.Err.empty());
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_EQ(r.Err.back(), '\n') << r.Err;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, BadArgumentsTest, ::testing::ValuesIn(BadCases),
                         [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.Name); });

// A wrong format is answered with the list of the formats there are (the README's five, and
// the four the table takes).
TEST(BadArguments, FormatMessagesListTheFormats)
{
    EXPECT_EQ(RunTool(Binary, {"--format", "xml", "lp", "80", "0.2"}).Err,
              "zuv-design: unknown format 'xml' (expected text, csv, memh, coe or mif)\n");
    EXPECT_EQ(RunTool(Binary, {"--table", "--format", "text"}).Err,
              "zuv-design: --format text prints one design; the table is csv, memh, coe or mif\n");
}

// An offending argument is quoted with at most 80 of its characters, in every kind of message.
TEST(BadArguments, LongArgumentQuotedShort)
{
    // Well past the limit of 80 and made of one letter, so the length of the longest run of q in a
    // message shows how much was quoted.
    const std::string longText(300, 'q');
    struct TLongCase {
        std::vector<std::string> Args;
        std::size_t Offending; // the index of the argument the message quotes
    };
    // One entry for each place where text is quoted: response, note, resonance, option name,
    // format, and the values of --response, --hz and --q.
    for (const TLongCase& c : {TLongCase{{longText, "80", "0.2"}, 0}, TLongCase{{"lp", longText, "0.2"}, 1},
                               TLongCase{{"lp", "80", longText}, 2}, TLongCase{{"--" + longText}, 0},
                               TLongCase{{"--table", "--format", longText}, 2},
                               TLongCase{{"--response", longText, "--hz", "1000", "--q", "1"}, 1},
                               TLongCase{{"--response", "lp", "--hz", longText, "--q", "1"}, 3},
                               TLongCase{{"--response", "lp", "--hz", "1000", "--q", longText}, 5}}) {
        const TToolResult r = RunTool(Binary, c.Args);
        EXPECT_EQ(r.ExitStatus, 2);
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        // A run of 81 would mean that the limit was passed, whatever the rest of the message says.
        EXPECT_EQ(r.Err.find(std::string(81, 'q')), std::string::npos) << r.Err;
        // The expected quote is cut from the argument itself, so for the long option the two
        // dashes count: "--" and 78 letters, then the dots inside the closing quote.
        EXPECT_NE(r.Err.find("'" + c.Args[c.Offending].substr(0, 80) + "...'"), std::string::npos) << r.Err;
    }
    // A two-byte character on the 80th and 81st bytes is left out whole, never cut in half.
    const std::string cutInside = std::string(79, 'q') + "\xc3\xa9" + longText;
    // Tried once as a plain argument and once as an option value. With 79 letters in front, a cut
    // at exactly 80 bytes would keep the lead byte 0xC3 without its partner, so the quote has to
    // end after 79.
    for (const std::vector<std::string>& args : {std::vector<std::string>{cutInside, "80", "0.2"},
                                                 std::vector<std::string>{"--response", "lp", "--hz", cutInside, "--q", "1"}}) {
        const TToolResult r = RunTool(Binary, args);
        EXPECT_NE(r.Err.find("'" + std::string(79, 'q') + "...'"), std::string::npos) << r.Err;
        // Finding the lead byte anywhere would mean that the character was kept whole or in half.
        EXPECT_EQ(r.Err.find('\xc3'), std::string::npos) << r.Err;
    }
}

// ---- A filter by response, Hz and Q ----------------------------------------------------------

// The note and the resonance worked out here from the published scales (57 is 440 Hz, one
// note a step of the ratio whose bit pattern is 0x3F879C7D; the resonance is log10 Q), rounded
// to 32-bit floats: the note whose frequency in the design is Hz.
float NoteOf(double Hz)
{
    // Given by its bits so that the ratio is the same float to the last bit, with no decimal text
    // in between.
    const long double ratio = std::bit_cast<float>(std::uint32_t{0x3F879C7D});
    // For 1000 Hz, log(1000 / 440) / log(ratio) is about 14.213, which gives note 71.213. The sum
    // is done in long double and rounded to a float once, at the end. Hz must be above zero for
    // the logarithm to be finite.
    return static_cast<float>(57.0L + std::log(static_cast<long double>(Hz) / 440.0L) / std::log(ratio));
}

// to_chars without a format writes the fewest digits that read back as the same float, which is
// the form the tool's message is held to. It writes no terminating zero, so the string is built up
// to the returned end pointer.
std::string Shortest(float Value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, Value).ptr);
}

// Nine significant digits are enough to recover any 32-bit float exactly, so the run by note can
// be given the very value worked out here and not a neighbour of it.
std::string Exact(float Value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(Value));
    return text;
}

// Runs the tool twice for each case, once with units and once with the note and resonance computed
// here, and requires the same coefficients. An error in the conversion shows up without any
// coefficients having to be listed.
TEST(ZuvDesignUnits, DesignedAtTheNoteAndResonanceTheUnitsGive)
{
    struct Case {
        const char* Response;
        const char* Hz;
        const char* Q;
        bool Grid;
    };
    for (const Case& c : {Case{"lp", "1000", "0.707", false}, Case{"hp", "440", "1", false}, Case{"bp", "123.4", "3", false},
                          Case{"notch", "5000", "0.25", false}, Case{"lp", "1000", "0.707", true},
                          Case{"bp", "123.4", "3", true}}) {
        float note = NoteOf(std::stod(c.Hz));
        // Q 1 gives resonance 0, a Q below 1 gives a negative one, and Q 0.707 gives about
        // -0.1506.
        float res = static_cast<float>(std::log10(std::stod(c.Q)));
        std::string said = std::string(c.Hz) + " Hz, Q " + c.Q + ": designed as note ";
        if (c.Grid) {
            // The nearest steps of the sliders: 0.1 of a note, 0.01 of resonance.
            note = static_cast<float>(120.0 - std::round((120.0 - note) * 10.0) / 10.0);
            // Rounding is done on the slider position, which runs against the value: res_pos is
            // -100 times the resonance and cut_pos is ten times (120 - note). Q 0.707 gives
            // position 15.06, so 15 and resonance -0.15. Note 71.21308 gives position 487.87, so
            // 488 and note 71.2.
            res = static_cast<float>(-(std::round(-res * 100.0) / 100.0));
            said = std::string(c.Hz) + " Hz, Q " + c.Q + ": designed on the panel's grid as note ";
        }
        std::vector<std::string> args = {"--response", c.Response, "--hz", c.Hz, "--q", c.Q};
        if (c.Grid)
            args.push_back("--grid");
        const TToolResult byUnits = RunTool(Binary, args);
        // Plain arguments take no part in the grid, so they must carry the already rounded values.
        const TToolResult byNote = RunTool(Binary, {c.Response, Exact(note), Exact(res)});
        EXPECT_EQ(byUnits.ExitStatus, 0) << byUnits.Err;
        EXPECT_EQ(byUnits.Out, byNote.Out) << c.Hz << " " << c.Q << " " << c.Grid;
        // The line is expected for every design by units, limited or not, because the user gave no
        // note and learns here which one was used. The exit status is still 0.
        EXPECT_EQ(byUnits.Err, "zuv-design: " + said + Shortest(note) + ", resonance " + Shortest(res) + "\n");
    }
    // The options in any order and form: 1000 Hz is note 71.21308, Q 0.707 resonance -0.15058059.
    const TToolResult r = RunTool(Binary, {"--hz=1000", "--q=0.707", "--response=lp", "--format", "csv"});
    // Typed out and not computed, so it also guards against the helpers above and the tool sharing
    // the same mistake.
    EXPECT_EQ(r.Err, "zuv-design: 1000 Hz, Q 0.707: designed as note 71.21308, resonance -0.15058059\n");
    // Beyond what the design takes: limited as a note or a resonance is, and said.
    const TToolResult high = RunTool(Binary, {"--response", "lp", "--hz", "30000", "--q", "20"});
    // 30000 Hz works out at about note 130 and Q 20 at about resonance 1.3, so both are over and
    // the result must equal a design at note 120, resonance 1.
    EXPECT_EQ(high.Out, RunTool(Binary, {"lp", "120", "1"}).Out);
    EXPECT_NE(high.Err.find("; the note lies above 120 and is designed as 120; the resonance lies beyond -1..1"),
              std::string::npos)
        << high.Err;
}

TEST(ZuvDesignVersion, PrintsTheProjectVersion)
{
    const TToolResult r = RunTool(Binary, {"--version"});
    EXPECT_EQ(r.ExitStatus, 0);
    EXPECT_TRUE(r.Out.starts_with(std::string("zuv-design (ZUV Filter Demo) ") + ZUV_VERSION + "\nCopyright (c) 2026 "))
        << r.Out;
    EXPECT_EQ(r.Err, "");
}

TEST(ZuvDesignHelp, DocumentsEveryForm)
{
    // Both spellings must print to standard output with status 0, since asking for help is not an
    // error.
    for (const char* flag : {"--help", "-h"}) {
        const TToolResult r = RunTool(Binary, {flag});
        EXPECT_EQ(r.ExitStatus, 0);
        EXPECT_EQ(r.Err, "");
        for (const char* form : {"RESPONSE NOTE RESONANCE", "lp", "hp", "bp", "notch", "--table", "--format", "text",
                                 "memh", "csv", "coe", "mif", "--help", "--version", "cut_pos,res_pos,type,B0,B1,B2,A1,A2"})
            EXPECT_NE(r.Out.find(form), std::string::npos) << flag << " lacks " << form;
    }
}

// A full disk is reported, not passed off as success.
TEST(ZuvDesignOutput, WriteFailureIsReported)
{
    // The device makes each write fail as if the disk were full. Not every system has it, so the
    // test is skipped where it cannot be opened for writing.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    // Short outputs are tried beside the table because a few bytes can wait in a buffer until the
    // program ends. A check made only while writing would miss their failure.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--table"}, std::vector<std::string>{"lp", "80", "0.2"},
                                                 std::vector<std::string>{"--version"}, std::vector<std::string>{"--help"}}) {
        const TToolResult r = RunTool(Binary, args, "/dev/full");
        EXPECT_EQ(r.ExitStatus, 1) << args[0];
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        // rfind with position 0 tests for a prefix, so the reason that follows may be worded by
        // the system.
        EXPECT_EQ(r.Err.rfind("zuv-design: cannot write standard output", 0), 0u) << r.Err;
    }
}

// A reader that leaves early (head, a closed pipe): one line and status 1, not a death by
// SIGPIPE that a shell would show as 141.
TEST(ZuvDesignOutput, ClosedPipeIsReported)
{
    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char dir[] = "/tmp/zuv-design-pipe-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string d = dir;
    // The pipeline's own status is that of "true", so the tool's status is saved to a file by the
    // echo right after it. The error line goes to a file too, since the pipe's reader discards
    // what it gets. The table is used because it is far larger than a pipe's buffer; a single
    // design could fit in it and be written without any error.
    const auto out = ShellOutput("{ '" + Binary + "' --table 2>'" + d + "/err'; echo $? >'" + d + "/status'; } | true; cat '" +
                                 d + "/status' '" + d + "/err'");
    // Done before the assertions, because a failed ASSERT leaves the test at once and would leave
    // the directory behind.
    std::filesystem::remove_all(d);
    ASSERT_TRUE(out.has_value());
    // The status file is printed first and the message second; a death by SIGPIPE would have given
    // 141 and no message.
    EXPECT_EQ(*out, "1\nzuv-design: cannot write standard output: Broken pipe\n");
}

// ---- The table --------------------------------------------------------------------------------

struct TableRow {
    const char* Name;
    // 0 to 1200 in steps of a tenth of a note, counted down from note 120: 85 is 120 - 8.5 =
    // 111.5.
    int Cut;
    // -100 to 100 in hundredths of resonance with the sign reversed: -20 is 0.2.
    int Res;
    // The same numbers are the innermost part of SettingIndex, so their order must match the order
    // of rows in the table.
    int Type; // 0 lp, 1 hp, 2 bp, 3 notch
    // The complete CSV row without its newline, which Lines has already removed.
    const char* Line;
};

// Settings of the panel whose coefficients are published: cut_pos 400 is note 80, 1200 note 0,
// 0 note 120, 630 note 57, 85 note 111.5; res_pos -20 is resonance 0.2, -100 is 1, 0 is -0.
const TableRow TableRows[] = {
    {"Default_lp", 400, -20, 0, "400,-20,lp,184962,369924,184962,30676321,-14638953"},
    {"Default_hp", 400, -20, 1, "400,-20,hp,15523123,-31046246,15523123,30676321,-14638953"},
    {"Default_bp", 400, -20, 2, "400,-20,bp,1254094,0,-1254094,30676321,-14638953"},
    {"Default_notch", 400, -20, 3, "400,-20,notch,15708085,-30676321,15708085,30676321,-14638953"},
    {"Note0_lp", 1200, 0, 0, "1200,0,lp,19,38,19,33518484,-16741345"},
    {"Note0_notch", 1200, 0, 3, "1200,0,notch,16759280,-33518484,16759280,33518484,-16741345"},
    {"Note120_hp", 0, 0, 1, "0,0,hp,2493666,-4987332,2493666,-13879500,-7076950"},
    {"Note120_bp", 0, 0, 2, "0,0,bp,14283550,0,-14283550,-13879500,-7076950"},
    {"Note57_lp", 630, 0, 0, "630,0,lp,13520,27041,13520,32561604,-15838471"},
    {"Note111_5_lp", 85, 0, 0, "85,0,lp,4359002,8718005,4359002,5130601,-5789395"},
    {"Note0_Res1_hp", 1200, -100, 1, "1200,-100,hp,16775402,-33550804,16775402,33550766,-16773626"},
    {"Note120_Res1_bp", 0, -100, 2, "0,-100,bp,13406570,0,-13406570,-18760680,-15466047"},
};

// Serves plain and parameterized tests alike. GoogleTest treats TEST_F and the instantiated TEST_P
// as two suites, so the set-up runs once for each of them. A TEST_F body must not call GetParam,
// since it has no parameter.
class ZuvDesignTable : public ::testing::TestWithParam<TableRow> {
protected:
    static void SetUpTestSuite()
    {
        Run = std::make_unique<TToolResult>(RunTool(Binary, {"--table"}));
        // Split only after the result has reached its final place on the heap, because the views
        // refer to the characters of Run->Out.
        Rows = std::make_unique<std::vector<std::string_view>>(Lines(Run->Out));
    }
    static void TearDownTestSuite()
    {
        // The views go first, then the text they point into.
        Rows.reset();
        Run.reset();
    }
    // One run of the tool serves every test of the suite.
    static inline std::unique_ptr<TToolResult> Run;
    // Borrows from Run->Out, which must be neither changed nor released while these are in use.
    static inline std::unique_ptr<std::vector<std::string_view>> Rows;
};

// Fixes the nesting of the rows by sampling where each level changes: type in rows 1 to 4, res_pos
// at row 5, cut_pos at row 1 + 804, and the very last row.
TEST_F(ZuvDesignTable, HeaderRowCountAndOrder)
{
    ASSERT_EQ(Run->ExitStatus, 0) << Run->Err;
    EXPECT_EQ(Run->Err, "");
    ASSERT_FALSE(Run->Out.empty());
    EXPECT_EQ(Run->Out.back(), '\n');
    // An ASSERT, because the fixed indexes below would read past the end of a short table.
    ASSERT_EQ(Rows->size(), RowCount + 1);
    EXPECT_EQ((*Rows)[0], "cut_pos,res_pos,type,B0,B1,B2,A1,A2");
    EXPECT_TRUE((*Rows)[1].starts_with("0,-100,lp,"));
    EXPECT_TRUE((*Rows)[2].starts_with("0,-100,hp,"));
    EXPECT_TRUE((*Rows)[3].starts_with("0,-100,bp,"));
    EXPECT_TRUE((*Rows)[4].starts_with("0,-100,notch,"));
    EXPECT_TRUE((*Rows)[5].starts_with("0,-99,lp,"));
    EXPECT_TRUE((*Rows)[1 + SettingIndex(1, -100, 0)].starts_with("1,-100,lp,"));
    EXPECT_TRUE(Rows->back().starts_with("1200,100,notch,"));
}

TEST_P(ZuvDesignTable, PublishedRow)
{
    ASSERT_EQ(Rows->size(), RowCount + 1);
    const TableRow& row = GetParam();
    EXPECT_EQ((*Rows)[1 + SettingIndex(row.Cut, row.Res, row.Type)], row.Line);
}

INSTANTIATE_TEST_SUITE_P(Published, ZuvDesignTable, ::testing::ValuesIn(TableRows),
                         [](const ::testing::TestParamInfo<TableRow>& info) { return std::string(info.param.Name); });

// ---- The ROM file -----------------------------------------------------------------------------

std::string Hex8(std::int32_t v)
{
    // Eight digits and the terminating zero.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(static_cast<std::uint32_t>(v)));
    return text;
}

// Takes digits of either case, so it checks the form alone; the comparison with Hex8 further down
// asks for capitals.
bool IsHexWord(std::string_view line)
{
    return line.size() == 8 && std::all_of(line.begin(), line.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
           });
}

TEST(ZuvDesignMemh, CommentBlockThenOneWordPerLine)
{
    const TToolResult r = RunTool(Binary, {"--table", "--format", "memh"});
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const std::vector<std::string_view> lines = Lines(r.Out);

    // Ends up as the number of leading comment lines, which is also the offset of the word at
    // address 0.
    std::size_t first = 0;
    while (first < lines.size() && lines[first].starts_with("//"))
        ++first;
    ASSERT_GT(first, 0u) << "no comment block";
    std::string comments;
    for (std::size_t i = 0; i < first; ++i)
        comments.append(lines[i]).push_back('\n');
    for (const char* word : {"B0", "B1", "B2", "A1", "A2", "cut_pos", "res_pos", "address"})
        EXPECT_NE(comments.find(word), std::string::npos) << "comment block lacks " << word;

    const std::size_t words = lines.size() - first;
    // 965604 * 5 = 4828020 words. The count covers all lines after the comments, so a blank line
    // or a later comment would break it.
    ASSERT_EQ(words, RowCount * 5);
    EXPECT_TRUE(std::all_of(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end(), IsHexWord));

    // The default setting's low pass and the band pass at note 120, resonance 1, word by word.
    struct Expect {
        int Cut, Res, Type;
        std::int32_t Words[5];
    };
    const Expect expects[] = {
        {400, -20, 0, {184962, 369924, 184962, 30676321, -14638953}},
        {0, -100, 2, {13406570, 0, -13406570, -18760680, -15466047}},
        {1200, -100, 1, {16775402, -33550804, 16775402, 33550766, -16773626}},
    };
    for (const Expect& e : expects) {
        // Five words for each setting: the default low pass starts at address 321920 * 5 =
        // 1609600, behind the comment lines.
        const std::size_t base = first + SettingIndex(e.Cut, e.Res, e.Type) * 5;
        for (std::size_t field = 0; field < 5; ++field)
            EXPECT_EQ(lines[base + field], Hex8(e.Words[field]))
                << "cut_pos " << e.Cut << " res_pos " << e.Res << " type " << e.Type << " field " << field;
    }
}

// ---- Memory files read back ------------------------------------------------------------------

// A memory file as a loader sees it: the declared depth and the word at each address.
struct TMemoryImage {
    // The parsers report through this field instead of failing the test themselves, so it must be
    // checked before Depth and Words are used.
    std::string Error;                  // why the file does not load; empty when it does
    // A COE file declares no depth, so there it always agrees with the size of Words; in a MIF it
    // is the file's own claim, which ParseMif checks against the entries.
    std::uint64_t Depth = 0;            // DEPTH (MIF) or the number of words (COE)
    std::vector<std::uint32_t> Words;   // by address
};

// Returns a copy and not a view, so it may be given a temporary such as the result of substr.
std::string Trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

std::optional<std::uint64_t> HexNumber(std::string_view s)
{
    // Sixteen digits fill 64 bits exactly, so the sum below cannot overflow. Callers that need 32
    // bits check the value themselves.
    if (s.empty() || s.size() > 16)
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return std::nullopt;
        v = v * 16 + static_cast<std::uint64_t>(d);
    }
    return v;
}

// Xilinx COE: lines starting with ';' are comments; then "keyword=value;" statements, the
// radix before the vector, whose values are separated by commas or white space.
TMemoryImage ParseCoe(const std::string& Text)
{
    TMemoryImage image;
    std::string body;
    std::istringstream in(Text);
    // The newline is put back because it can be the only separator between two words.
    for (std::string line; std::getline(in, line);)
        if (Trim(line).rfind(";", 0) != 0)
            body += line + "\n";
    std::optional<int> radix;
    std::size_t at = 0;
    bool sawVector = false;
    while (at < body.size()) {
        const std::size_t end = body.find(';', at);
        if (end == std::string::npos) {
            // White space after the last semicolon is fine; anything else is a statement cut
            // short. The loop is left with the error set, and the check after it takes care not to
            // overwrite that message.
            if (!Trim(body.substr(at)).empty())
                image.Error = "statement without ';'";
            break;
        }
        const std::string statement = body.substr(at, end - at);
        at = end + 1;
        if (Trim(statement).empty())
            continue;
        const std::size_t eq = statement.find('=');
        // The comma expression sets the error first and then returns the image; the other early
        // returns in the two parsers work the same way.
        if (eq == std::string::npos)
            return image.Error = "no '=' in '" + Trim(statement) + "'", image;
        const std::string key = Trim(statement.substr(0, eq));
        const std::string value = statement.substr(eq + 1);
        if (key == "memory_initialization_radix") {
            radix = std::stoi(Trim(value));
        } else if (key == "memory_initialization_vector") {
            // An unset radix also compares unequal to 16, so this refuses both a missing radix and
            // a different one.
            if (radix != 16)
                return image.Error = "vector before radix 16", image;
            sawVector = true;
            std::string token;
            // The added comma ends the last word, which would otherwise stay in token and be lost.
            for (char c : value + ",") {
                if (c == ',' || c == ' ' || c == '\n' || c == '\t' || c == '\r') {
                    // A comma followed by a newline is two separators in a row; the empty token
                    // between them is not a word.
                    if (!token.empty()) {
                        const auto v = HexNumber(token);
                        // HexNumber accepts up to 64 bits, so a word wider than 32 has to be
                        // refused here and not cut down by the cast.
                        if (!v || *v > 0xFFFFFFFFu)
                            return image.Error = "bad word '" + token + "'", image;
                        image.Words.push_back(static_cast<std::uint32_t>(*v));
                    }
                    token.clear();
                } else {
                    token.push_back(c);
                }
            }
        } else {
            return image.Error = "unknown keyword '" + key + "'", image;
        }
    }
    if (!sawVector && image.Error.empty())
        image.Error = "no memory_initialization_vector";
    image.Depth = image.Words.size();
    return image;
}

// Intel MIF: "--" starts a comment to the end of the line; WIDTH, DEPTH and the radixes as
// "KEY=VALUE;", then "CONTENT BEGIN", "address : data;" entries and "END;". Every address
// from 0 to DEPTH-1 must be given exactly once.
TMemoryImage ParseMif(const std::string& Text)
{
    TMemoryImage image;
    std::map<std::string, std::string> header;
    std::istringstream in(Text);
    bool inContent = false;
    bool ended = false;
    std::vector<bool> seen;
    for (std::string raw; std::getline(in, raw);) {
        // Without "--" find returns npos and substr keeps the whole line.
        std::string line = Trim(raw.substr(0, raw.find("--")));
        if (line.empty())
            continue;
        if (ended)
            return image.Error = "text after END", image;
        if (!inContent) {
            if (line == "CONTENT BEGIN") {
                // Looking up a missing key yields an empty string, so an absent setting is refused
                // like a wrong one.
                if (header["WIDTH"] != "32" || header["ADDRESS_RADIX"] != "HEX" || header["DATA_RADIX"] != "HEX")
                    return image.Error = "header is not WIDTH=32 with HEX radixes", image;
                image.Depth = std::stoull(header["DEPTH"]);
                // Sized by the declared depth before any entry is read, so entries may come in any
                // order and seen records which have arrived.
                image.Words.assign(image.Depth, 0);
                seen.assign(image.Depth, false);
                inContent = true;
                continue;
            }
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos || line.back() != ';')
                return image.Error = "bad header line '" + line + "'", image;
            // The length leaves out the text up to '=' and the final ';': "WIDTH=32;" has 9
            // characters with '=' at 5, so 2 are taken, "32".
            header[Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1, line.size() - eq - 2));
            continue;
        }
        // Has to come before the entry check, which would refuse this line for lacking a colon.
        if (line == "END;") {
            ended = true;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || line.back() != ';')
            return image.Error = "bad entry '" + line + "'", image;
        const auto address = HexNumber(Trim(line.substr(0, colon)));
        const auto data = HexNumber(Trim(line.substr(colon + 1, line.size() - colon - 2)));
        // The address is tested against the depth before it indexes seen and Words. An address
        // range in brackets is refused too, as HexNumber takes digits only.
        if (!address || !data || *address >= image.Depth || *data > 0xFFFFFFFFu)
            return image.Error = "bad entry '" + line + "'", image;
        if (seen[*address])
            return image.Error = "address given twice in '" + line + "'", image;
        seen[*address] = true;
        image.Words[*address] = static_cast<std::uint32_t>(*data);
    }
    // Catches a file that was cut off, even if all its entries up to that point are good.
    if (!ended)
        return image.Error = "no END", image;
    // With repeats and addresses out of range already refused, one flag still false means a gap.
    if (std::find(seen.begin(), seen.end(), false) != seen.end())
        image.Error = "an address is missing";
    return image;
}

struct TMemoryFormat {
    // Used both as the value of --format and as the test's name.
    const char* Name;
    TMemoryImage (*Parse)(const std::string&);
};

class MemoryFileTest : public ::testing::TestWithParam<TMemoryFormat> {};

// The notch is a good probe: its five words include negative ones, and B1 and A1 differ in sign
// alone, so a lost sign or a swap of the two shows.
TEST_P(MemoryFileTest, OneDesignReadsBackAsItsFiveWords)
{
    const TToolResult r = RunTool(Binary, {"--format", GetParam().Name, "notch", "80", "0.2"});
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const TMemoryImage image = GetParam().Parse(r.Out);
    ASSERT_EQ(image.Error, "") << r.Out;
    EXPECT_EQ(image.Depth, 5u);
    // The casts wrap negative values modulo 2^32, the same bits the file writes in hexadecimal.
    const std::vector<std::uint32_t> expected = {static_cast<std::uint32_t>(15708085), static_cast<std::uint32_t>(-30676321),
                                                 static_cast<std::uint32_t>(15708085), static_cast<std::uint32_t>(30676321),
                                                 static_cast<std::uint32_t>(-14638953)};
    EXPECT_EQ(image.Words, expected);
}

TEST_P(MemoryFileTest, TableReadsBackWithPublishedWordsAtTheirAddresses)
{
    const TToolResult r = RunTool(Binary, {"--table", "--format", GetParam().Name});
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    const TMemoryImage image = GetParam().Parse(r.Out);
    // The file is not printed on failure as in the test above, since it holds millions of words.
    ASSERT_EQ(image.Error, "");
    ASSERT_EQ(image.Depth, RowCount * 5);
    // Stops the test before the loop below could index past the end.
    ASSERT_EQ(image.Words.size(), RowCount * 5);
    struct Expect {
        int Cut, Res, Type;
        std::int32_t Words[5];
    };
    const Expect expects[] = {
        {400, -20, 0, {184962, 369924, 184962, 30676321, -14638953}},
        {400, -20, 3, {15708085, -30676321, 15708085, 30676321, -14638953}},
        {0, -100, 2, {13406570, 0, -13406570, -18760680, -15466047}},
        {1200, -100, 1, {16775402, -33550804, 16775402, 33550766, -16773626}},
        {1200, 0, 0, {19, 38, 19, 33518484, -16741345}},
    };
    for (const Expect& e : expects) {
        // The parsers have removed comments and header, so no offset is added here, unlike in the
        // memh test.
        const std::size_t base = SettingIndex(e.Cut, e.Res, e.Type) * 5;
        for (std::size_t field = 0; field < 5; ++field)
            EXPECT_EQ(image.Words[base + field], static_cast<std::uint32_t>(e.Words[field]))
                << "cut_pos " << e.Cut << " res_pos " << e.Res << " type " << e.Type << " field " << field;
    }
}

// A further format needs a parser of the same signature and an entry here.
INSTANTIATE_TEST_SUITE_P(Formats, MemoryFileTest,
                         ::testing::Values(TMemoryFormat{"coe", &ParseCoe}, TMemoryFormat{"mif", &ParseMif}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- One design into the emulator's renderer ----------------------------------------------------

void Put16(std::string& b, std::uint32_t v)
{
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// A 16-bit PCM mono WAV at 48 kHz: a square wave of Frames samples.
std::string SquareWav(std::uint32_t Frames)
{
    std::string b = "RIFF";
    // The RIFF size is the file's length less 8: 36 bytes of remaining header and 2 for each
    // sample. For 4800 samples that is 9636, in a file of 9644 bytes.
    Put16(b, (36 + 2 * Frames) & 0xFFFF);
    Put16(b, (36 + 2 * Frames) >> 16);
    b += "WAVEfmt ";
    // The fmt chunk in 16-bit pieces: size 16 in two halves, format 1 for PCM, one channel, 48000
    // samples and 96000 bytes a second in two halves each, 2 bytes a frame, 16 bits a sample.
    for (std::uint32_t v : {16u, 0u, 1u, 1u, 48000u & 0xFFFF, 48000u >> 16, 96000u & 0xFFFF, 96000u >> 16, 2u, 16u})
        Put16(b, v);
    b += "data";
    Put16(b, (2 * Frames) & 0xFFFF);
    Put16(b, (2 * Frames) >> 16);
    // The sign changes every 24 samples, so a period is 48 samples or 1 kHz. The levels are -8192
    // (0xE000) and 8192, and the wave starts on the negative one.
    for (std::uint32_t i = 0; i < Frames; ++i)
        Put16(b, (i / 24) % 2 ? 0x2000u : 0xE000u);
    return b;
}

// The shell's "$(zuv-design --format csv ...)" gives the render the same filter as the
// published coefficients typed out.
TEST(ZuvDesignCsv, FeedsTheRenderOfTheEmulator)
{
    char dir[] = "/tmp/zuv-design-render-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string d = dir;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the shell starts.
    std::ofstream(d + "/in.wav", std::ios::binary) << SquareWav(4800);
    const std::string emu = "'" + std::string(ZUV_EMULATOR_BINARY) + "' render --coeffs ";
    // The && chain stops at the first command that fails. cmp prints nothing when the files are
    // equal, and wc reading from a redirection prints no file name, so a success leaves just the
    // number to parse. The shell strips the newline from the designed coefficients.
    const auto out = ShellOutput(emu + "\"$('" + Binary + "' --format csv lp 80 0.2)\" '" + d + "/in.wav' '" + d +
                                 "/designed.wav' && " + emu + "184962,369924,184962,30676321,-14638953 '" + d +
                                 "/in.wav' '" + d + "/typed.wav' && cmp '" + d + "/designed.wav' '" + d +
                                 "/typed.wav' && wc -c <'" + d + "/designed.wav'");
    std::filesystem::remove_all(d);
    ASSERT_TRUE(out.has_value()) << "render or cmp failed";
    // Two renders without any samples would also compare equal, so the file must be longer than a
    // plain WAV header of 44 bytes.
    EXPECT_GT(std::stoul(*out), 44u);
}

} // namespace
} // namespace zuv::test
