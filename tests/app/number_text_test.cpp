// Number texts of the value labels.
#include "app/number_text.h"
#include "design/panel_grid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zuv {
namespace {

// The value is a double, so a row written as 0.2f carries the float's rounding (about 0.200000003)
// into the formatter, and the text must not show it.
struct FixedCase {
    const char* name;
    double value;
    int decimals;
    const char* separator;
    const char* text;
};

class Fixed : public ::testing::TestWithParam<FixedCase> {};

TEST_P(Fixed, GivesTheLabelText)
{
    const FixedCase& c = GetParam();
    EXPECT_EQ(TNumberText(c.separator).Fixed(c.value, c.decimals), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, Fixed,
    ::testing::Values(FixedCase{"cutoff_start", 80.0f, 1, ".", "80.0"},
                      FixedCase{"resonance_start", 0.2f, 2, ".", "0.20"},
                      FixedCase{"cutoff_top", 120.0f, 1, ".", "120.0"},
                      FixedCase{"cutoff_119_9", CutoffNoteAt(1), 1, ".", "119.9"},
                      FixedCase{"sweep_70_4", CutoffNoteAt(496), 1, ".", "70.4"},
                      FixedCase{"resonance_bottom", -1.0f, 2, ".", "-1.00"},
                      FixedCase{"negative_zero", -0.0f, 2, ".", "0.00"},
                      FixedCase{"negative_zero_one_decimal", -0.0f, 1, ".", "0.0"},
                      FixedCase{"small_negative_prints_as_zero", -0.004, 2, ".", "0.00"},
                      FixedCase{"small_negative_not_zero", -0.006, 2, ".", "-0.01"},
                      FixedCase{"no_thousands_separator", 1234567.25, 2, ".", "1234567.25"},
                      FixedCase{"comma_cutoff", 80.0f, 1, ",", "80,0"},
                      FixedCase{"comma_resonance", 0.2f, 2, ",", "0,20"},
                      FixedCase{"comma_negative_zero", -0.0f, 2, ",", "0,00"},
                      FixedCase{"comma_thousands_not_grouped", 12345.5, 1, ",", "12345,5"},
                      FixedCase{"empty_separator_is_full_stop", 1.5, 1, "", "1.5"},
                      FixedCase{"no_decimals", 2.5, 0, ",", "2"}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets LC_ALL for the scope, then puts the old value back.
class ScopedLcAll {
public:
    explicit ScopedLcAll(const char* Value)
    {
        // Copied before setenv runs, because that call may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("LC_ALL"))
            FOld = old;
        ::setenv("LC_ALL", Value, 1);
    }
    ~ScopedLcAll()
    {
        if (FOld)
            ::setenv("LC_ALL", FOld->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }

private:
    // Empty when LC_ALL was unset at construction, so that the destructor removes the variable
    // instead of leaving it set to an empty text.
    std::optional<std::string> FOld;
};

struct LocaleCase {
    const char* locale;
    const char* separator;
};

class UserLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(UserLocale, GivesItsDecimalSeparator)
{
    const LocaleCase& c = GetParam();
    ScopedLcAll env(c.locale);
    EXPECT_EQ(TNumberText::FromUserLocale().DecimalSeparator(), c.separator);
}

// The test names come from the index because xx_NOWHERE.UTF-8 holds characters GoogleTest rejects
// in names. Every index from 2 up is called missing, so a fourth row needs a name of its own or
// the two clash.
INSTANTIATE_TEST_SUITE_P(Locales, UserLocale,
                         ::testing::Values(LocaleCase{"C", "."}, LocaleCase{"POSIX", "."},
                                           LocaleCase{"xx_NOWHERE.UTF-8", "."}),
                         [](const auto& info) { return std::string(info.index == 0 ? "C" : info.index == 1 ? "POSIX" : "missing"); });

TEST(UserLocaleGerman, UsesADecimalComma)
{
    ScopedLcAll env("de_DE.UTF-8");
    const TNumberText numbers = TNumberText::FromUserLocale();
    // A locale the system lacks yields a full stop, as the xx_NOWHERE row expects, so that answer
    // skips the test.
    if (numbers.DecimalSeparator() == ".")
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/install-deps.sh generates it)";
    EXPECT_EQ(numbers.DecimalSeparator(), ",");
    EXPECT_EQ(numbers.Fixed(80.0f, 1), "80,0");
    EXPECT_EQ(numbers.Fixed(1234.5, 2), "1234,50");
}

} // namespace
} // namespace zuv
