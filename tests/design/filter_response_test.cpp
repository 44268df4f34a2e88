// The table of responses: the type code, key and display name of each, and the design it
// stands for, against the published codes, captions and coefficient sets.

#include "design/coeffs.h"
#include "design/filter_response.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace zuv {
namespace {

using TCalc = void (*)(TBiquadCoeffs&, float, float);

struct RowCase {
    const char* Key;
    std::int32_t Code; // FFilterType
    const char* Name;  // the caption of the response button
    TCalc Calc;        // the design routine named for the response
    TBiquadCoeffs Default; // published set at note 80, resonance 0.2
};

const RowCase RowCases[] = {
    {"lp", 0, "Low Pass", &CalcLowPass, {184962, 369924, 184962, 30676321, -14638953}},
    {"hp", 1, "High Pass", &CalcHighPass, {15523123, -31046246, 15523123, 30676321, -14638953}},
    {"bp", 2, "Band Pass", &CalcBandPass, {1254094, 0, -1254094, 30676321, -14638953}},
    {"notch", 3, "Notch", &CalcNotch, {15708085, -30676321, 15708085, 30676321, -14638953}},
};

class FilterResponseRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(FilterResponseRowTest, CodeNameAndDesign)
{
    const RowCase& c = GetParam();
    const auto response = ResponseFromKey(c.Key);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(static_cast<std::int32_t>(*response), c.Code);
    EXPECT_EQ(ResponseKey(*response), c.Key);
    EXPECT_EQ(ResponseName(*response), c.Name);

    const float res02 = std::bit_cast<float>(std::uint32_t{0x3E4CCCCD});
    EXPECT_EQ(Design(*response, 80, res02), c.Default);
    // Away from the published row: the table's design is the routine named for the response.
    for (float note : {0.0f, 33.3f, 111.5f, 120.0f})
        for (float res : {-1.0f, 0.0f, 0.57f, 1.0f}) {
            TBiquadCoeffs named;
            c.Calc(named, note, res);
            EXPECT_EQ(Design(*response, note, res), named) << "note " << note << ", resonance " << res;
            EXPECT_EQ(DesignFrom(*response, DesignFrontEnd(note, res)), named);
        }
}

INSTANTIATE_TEST_SUITE_P(Rows, FilterResponseRowTest, ::testing::ValuesIn(RowCases),
                         [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.Key); });

TEST(FilterResponses, TableHoldsExactlyThePublishedResponses)
{
    ASSERT_EQ(FilterResponseCount, std::size(RowCases));
    EXPECT_EQ(ResponseKeyList(), "lp, hp, bp or notch");
}

TEST(FilterResponses, OtherKeysAndCodesAreRefused)
{
    for (const char* key : {"", "LP", "lowpass", "notch ", "l", "bs"})
        EXPECT_FALSE(ResponseFromKey(key).has_value()) << "'" << key << "'";
    for (std::int32_t code : {-1, 4, 1000}) {
        const auto bad = static_cast<TFilterResponse>(code);
        EXPECT_EQ(FindFilterResponse(bad), nullptr);
        EXPECT_EQ(ResponseKey(bad), "?");
        EXPECT_EQ(Design(bad, 80, 0.2f), TBiquadCoeffs{});
    }
}

} // namespace
} // namespace zuv
