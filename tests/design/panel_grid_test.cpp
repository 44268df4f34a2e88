// The panel's slider positions as note and resonance, stored as the panel stores them.

#include "design/panel_grid.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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

// Back from a stored value to the position start-up sets: Trunc(1200 - Note * 10) and
// Trunc(-(Resonance * 100)), truncated toward zero.
struct PositionOfCase {
    const char* Name;
    bool Cutoff;
    float Value;
    int Position;
};

const PositionOfCase PositionOfCases[] = {
    {"Note80_Is400", true, 80.0f, 400},
    {"Note120_Is0", true, 120.0f, 0},
    {"Note0_Is1200", true, 0.0f, 1200},
    // The sweep's Single sum 70.3 is stored as 70.30000305: position 496, not 497.
    {"Note70_3_Is496", true, 70.3f, 496},
    // Truncation toward zero on both sides of zero.
    {"Note120_05_Is0", true, 120.05f, 0},
    {"Note121_IsMinus10", true, 121.0f, -10},
    // The stored 0.2 times 100 is slightly above 20.
    {"Res0_2_IsMinus20", false, 0.2f, -20},
    {"Res1_IsMinus100", false, 1.0f, -100},
    {"ResMinus1_Is100", false, -1.0f, 100},
    {"ResMinus0_005_Is0", false, -0.005f, 0},
};

class PanelGridPositionOfTest : public ::testing::TestWithParam<PositionOfCase> {};

TEST_P(PanelGridPositionOfTest, TruncatedPosition)
{
    const PositionOfCase& c = GetParam();
    EXPECT_EQ(c.Cutoff ? CutoffPositionOf(c.Value) : ResonancePositionOf(c.Value), c.Position);
}

INSTANTIATE_TEST_SUITE_P(Values, PanelGridPositionOfTest, ::testing::ValuesIn(PositionOfCases),
                         [](const ::testing::TestParamInfo<PositionOfCase>& info) { return std::string(info.param.Name); });

// The sweep from its start values: 496, 493, 490, 487 first; turns at 97 (back to 100) and at
// 1102 (back to 1099); after 670 ticks the same positions come round again.
TEST(PanelGridSweep, PublishedCourseOfOneCycle)
{
    float pos = SweepStartPos;
    float step = SweepStartStep;
    std::vector<int> p;
    for (int t = 0; t < 674; ++t)
        p.push_back(SweepTick(pos, step));
    EXPECT_EQ(std::vector<int>(p.begin(), p.begin() + 4), (std::vector<int>{496, 493, 490, 487}));
    EXPECT_EQ(std::vector<int>(p.begin() + 670, p.end()), (std::vector<int>{496, 493, 490, 487}));
    int tops = 0, bottoms = 0;
    for (std::size_t t = 1; t + 1 < 670; ++t) {
        const int jump = std::abs(p[t] - p[t - 1]);
        EXPECT_TRUE(jump >= 2 && jump <= 4) << "tick " << t;
        if (p[t] < p[t - 1] && p[t] < p[t + 1]) {
            ++tops;
            EXPECT_EQ(p[t], 97);
            EXPECT_EQ(p[t + 1], 100);
        }
        if (p[t] > p[t - 1] && p[t] > p[t + 1]) {
            ++bottoms;
            EXPECT_EQ(p[t], 1102);
            EXPECT_EQ(p[t + 1], 1099);
        }
    }
    EXPECT_EQ(tops, 1);
    EXPECT_EQ(bottoms, 1);
}

} // namespace
} // namespace zuv
