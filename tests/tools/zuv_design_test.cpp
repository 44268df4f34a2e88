// zuv-design run as a program: one design, the CSV table, the ROM file, bad command lines.

#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace zuv::test {
namespace {

const std::string Binary = ZUV_DESIGN_BINARY;

constexpr std::size_t RowCount = 965604;
constexpr int TypeCount = 4;
constexpr int ResCount = 201;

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
    return (static_cast<std::size_t>(cut) * ResCount + static_cast<std::size_t>(res + 100)) * TypeCount +
           static_cast<std::size_t>(type);
}

// ---- One design -------------------------------------------------------------------------------

struct SingleCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Expected;
};

const SingleCase SingleCases[] = {
    {"Default_lp", {"lp", "80", "0.2"}, "184962 369924 184962 30676321 -14638953\n"},
    {"Default_hp", {"hp", "80", "0.2"}, "15523123 -31046246 15523123 30676321 -14638953\n"},
    {"Default_bp", {"bp", "80", "0.2"}, "1254094 0 -1254094 30676321 -14638953\n"},
    {"Default_notch", {"notch", "80", "0.2"}, "15708085 -30676321 15708085 30676321 -14638953\n"},
    {"Note0_hp", {"hp", "0", "0"}, "16759261 -33518522 16759261 33518484 -16741345\n"},
    {"Note120_notch", {"notch", "120", "0"}, "11927083 13879500 11927083 -13879500 -7076950\n"},
    {"Note130_IsNote120", {"lp", "130", "0"}, "9433416 18866832 9433416 -13879500 -7076950\n"},
    {"Note57_lp", {"lp", "57", "0"}, "13520 27041 13520 32561604 -15838471\n"},
    {"Note111_5_Tie_lp", {"lp", "111.5", "0"}, "4359002 8718005 4359002 5130601 -5789395\n"},
    {"Note0_Res1_hp", {"hp", "0", "1"}, "16775402 -33550804 16775402 33550766 -16773626\n"},
    {"Res2_IsRes1", {"hp", "0", "2"}, "16775402 -33550804 16775402 33550766 -16773626\n"},
    {"Note120_Res1_bp", {"bp", "120", "1"}, "13406570 0 -13406570 -18760680 -15466047\n"},
    {"ExponentAndSign", {"lp", "+8e1", "2E-1"}, "184962 369924 184962 30676321 -14638953\n"},
    {"NegativeNote", {"hp", "-1000", "0"}, "16777216 -33554432 16777216 33554432 -16777216\n"},
};

class SingleDesignTest : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleDesignTest, PrintsPublishedCoefficients)
{
    const SingleCase& c = GetParam();
    const TToolResult r = RunTool(Binary, c.Args);
    EXPECT_EQ(r.ExitStatus, 0) << r.Err;
    EXPECT_EQ(r.Out, c.Expected);
    EXPECT_EQ(r.Err, "");
}

INSTANTIATE_TEST_SUITE_P(Published, SingleDesignTest, ::testing::ValuesIn(SingleCases),
                         [](const ::testing::TestParamInfo<SingleCase>& info) { return std::string(info.param.Name); });

// ---- Bad command lines ------------------------------------------------------------------------

struct BadCase {
    const char* Name;
    std::vector<std::string> Args;
};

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
    {"FormatWithoutTable", {"--format", "memh", "lp", "80", "0.2"}},
    {"TableWithDesign", {"--table", "lp", "80", "0.2"}},
};

class BadArgumentsTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArgumentsTest, OneLineOnStderrAndStatus2)
{
    const TToolResult r = RunTool(Binary, GetParam().Args);
    EXPECT_EQ(r.ExitStatus, 2);
    EXPECT_EQ(r.Out, "");
    ASSERT_FALSE(r.Err.empty());
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_EQ(r.Err.back(), '\n') << r.Err;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, BadArgumentsTest, ::testing::ValuesIn(BadCases),
                         [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.Name); });

TEST(ZuvDesignHelp, DocumentsEveryForm)
{
    for (const char* flag : {"--help", "-h"}) {
        const TToolResult r = RunTool(Binary, {flag});
        EXPECT_EQ(r.ExitStatus, 0);
        EXPECT_EQ(r.Err, "");
        for (const char* form : {"RESPONSE NOTE RESONANCE", "lp", "hp", "bp", "notch", "--table", "--format",
                                 "memh", "csv", "--help", "cut_pos,res_pos,type,B0,B1,B2,A1,A2"})
            EXPECT_NE(r.Out.find(form), std::string::npos) << flag << " lacks " << form;
    }
}

// A full disk is reported, not passed off as success.
TEST(ZuvDesignOutput, WriteFailureIsReported)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    const TToolResult r = RunTool(Binary, {"--table"}, "/dev/full");
    EXPECT_EQ(r.ExitStatus, 1);
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
}

// ---- The table --------------------------------------------------------------------------------

struct TableRow {
    const char* Name;
    int Cut;
    int Res;
    int Type; // 0 lp, 1 hp, 2 bp, 3 notch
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

class ZuvDesignTable : public ::testing::TestWithParam<TableRow> {
protected:
    static void SetUpTestSuite()
    {
        Run = std::make_unique<TToolResult>(RunTool(Binary, {"--table"}));
        Rows = std::make_unique<std::vector<std::string_view>>(Lines(Run->Out));
    }
    static void TearDownTestSuite()
    {
        Rows.reset();
        Run.reset();
    }
    // One run of the tool serves every test of the suite.
    static inline std::unique_ptr<TToolResult> Run;
    static inline std::unique_ptr<std::vector<std::string_view>> Rows;
};

TEST_F(ZuvDesignTable, HeaderRowCountAndOrder)
{
    ASSERT_EQ(Run->ExitStatus, 0) << Run->Err;
    EXPECT_EQ(Run->Err, "");
    ASSERT_FALSE(Run->Out.empty());
    EXPECT_EQ(Run->Out.back(), '\n');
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
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(static_cast<std::uint32_t>(v)));
    return text;
}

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
        const std::size_t base = first + SettingIndex(e.Cut, e.Res, e.Type) * 5;
        for (std::size_t field = 0; field < 5; ++field)
            EXPECT_EQ(lines[base + field], Hex8(e.Words[field]))
                << "cut_pos " << e.Cut << " res_pos " << e.Res << " type " << e.Type << " field " << field;
    }
}

} // namespace
} // namespace zuv::test
