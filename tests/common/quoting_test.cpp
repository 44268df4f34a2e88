#include "common/quoting.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zuv {
namespace {

using namespace std::string_literals;

struct QuoteCase {
    const char* name;
    std::string text;
    std::string quoted;
};

// 79 'a's, so that the 80th byte is the one a case puts there.
const std::string k79(79, 'a');

void PrintTo(const QuoteCase& Case, std::ostream* Out)
{
    *Out << Case.name;
}

class QuotedTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuotedTest, KeepsTheMessageOnOneLine)
{
    const std::string& quoted = GetParam().quoted;
    EXPECT_EQ(Quoted(GetParam().text), quoted);
    // The same text without the quotes, for a message that names it bare.
    EXPECT_EQ(OneLine(GetParam().text), quoted.substr(1, quoted.size() - 2));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QuotedTest,
    ::testing::Values(QuoteCase{"Empty", "", "''"}, QuoteCase{"Plain", "COM3", "'COM3'"},
                      // Every control character and DEL become '?'; a blank, '~' and bytes
                      // from 80 up are kept.
                      QuoteCase{"ControlCharacters", "a\nb\rc\td\x1b[0m\x7f", "'a?b?c?d?[0m?'"},
                      QuoteCase{"Nul", "x\0y"s, "'x?y'"},
                      QuoteCase{"KeptBytes", " ~\x80\xff\xc3\xa9", "' ~\x80\xff\xc3\xa9'"},
                      // Eighty bytes are quoted whole, the eighty-first cuts.
                      QuoteCase{"EightyBytes", k79 + "b", "'" + k79 + "b'"},
                      QuoteCase{"EightyOneBytes", k79 + "bc", "'" + k79 + "b...'"},
                      // A two-byte character on bytes 80 and 81 is left out whole.
                      QuoteCase{"CutBeforeACharacter", k79 + "\xc3\xa9" + "z", "'" + k79 + "...'"},
                      // A character that ends on byte 80 stays.
                      QuoteCase{"CharacterEndsTheCut", std::string(78, 'a') + "\xc3\xa9" + "zz",
                                "'" + std::string(78, 'a') + "\xc3\xa9...'"},
                      // Control characters in the part that is kept are shown too.
                      QuoteCase{"LongWithNewline", "\n" + k79 + "bc", "'?" + k79 + "...'"}),
    [](const auto& Info) { return Info.param.name; });

TEST(PrintableTest, ShowsControlCharactersAndKeepsTheRest)
{
    const std::string text = "line one\nline two\r\x00\x1f\x7f ok \xe2\x82\xac"s;
    EXPECT_EQ(Printable(text), "line one?line two???? ok \xe2\x82\xac");
    const std::string longText(200, 'x');
    EXPECT_EQ(Printable(longText), longText); // never cut
}

} // namespace
} // namespace zuv
