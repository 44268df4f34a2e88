// The panel's slider positions as note and resonance, stored as the panel stores them.

#include "design/panel_grid.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace zuv {
namespace {

struct PositionCase {
    const char* Name;
    bool Cutoff; // tbCutoff, else tbRes
    int Position;
    std::uint32_t Pattern; // the stored 32-bit float
};

const PositionCase PositionCases[] = {
    {"Cut0_Is120", true, 0, 0x42F00000},
    {"Cut400_Is80", true, 400, 0x42A00000},
    {"Cut1200_Is0", true, 1200, 0x00000000},
    {"Cut630_Is57", true, 630, 0x42640000},
    {"Cut85_Is111_5", true, 85, 0x42DF0000},
    {"ResMinus100_Is1", false, -100, 0x3F800000},
    {"ResMinus20_Is0_2", false, -20, 0x3E4CCCCD},
    {"Res0_IsNegativeZero", false, 0, 0x80000000},
    {"Res100_IsMinus1", false, 100, 0xBF800000},
};

class PanelGridTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PanelGridTest, StoredValue)
{
    const PositionCase& c = GetParam();
    const float v = c.Cutoff ? CutoffNoteAt(c.Position) : ResonanceAt(c.Position);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(v), c.Pattern);
}

INSTANTIATE_TEST_SUITE_P(Positions, PanelGridTest, ::testing::ValuesIn(PositionCases),
                         [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace zuv
