// The response of the slot filter, against values worked out by hand from the designs'
// analog prototypes, and the recognition of the four designs from published coefficient rows.

#include "emulator/dsp/response.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zuv::emu {
namespace {

// Published rows: default setting (note 80, resonance 0.2), note 0 / resonance 0,
// note 120 / resonance 0, and single rows of other settings.
constexpr Q24Coeffs kLpDefault{184962, 369924, 184962, 30676321, -14638953};
constexpr Q24Coeffs kHpDefault{15523123, -31046246, 15523123, 30676321, -14638953};
constexpr Q24Coeffs kBpDefault{1254094, 0, -1254094, 30676321, -14638953};
constexpr Q24Coeffs kNotchDefault{15708085, -30676321, 15708085, 30676321, -14638953};
constexpr Q24Coeffs kLpNote0{19, 38, 19, 33518484, -16741345};
constexpr Q24Coeffs kHpNote0{16759261, -33518522, 16759261, 33518484, -16741345};
constexpr Q24Coeffs kBpNote0{17955, 0, -17955, 33518484, -16741345};
constexpr Q24Coeffs kNotchNote0{16759280, -33518484, 16759280, 33518484, -16741345};
constexpr Q24Coeffs kLpNote120{9433416, 18866832, 9433416, -13879500, -7076950};
constexpr Q24Coeffs kHpNote120{2493666, -4987332, 2493666, -13879500, -7076950};
constexpr Q24Coeffs kBpNote120{14283550, 0, -14283550, -13879500, -7076950};
constexpr Q24Coeffs kNotchNote120{11927083, 13879500, 11927083, -13879500, -7076950};
constexpr Q24Coeffs kLpNote57{13520, 27041, 13520, 32561604, -15838471};
constexpr Q24Coeffs kLpNote111_5{4359002, 8718005, 4359002, 5130601, -5789395};
constexpr Q24Coeffs kHpNote0Res1{16775402, -33550804, 16775402, 33550766, -16773626};
constexpr Q24Coeffs kBpNote120Res1{13406570, 0, -13406570, -18760680, -15466047};

// Design frequencies of those settings (Hz) and Q = 10^resonance.
constexpr double kFreqNote80 = 1661.2206;
constexpr double kFreqNote0 = 16.351555;
constexpr double kFreqNote120 = 16744.084;
constexpr double kQDefault = 1.5848932; // 10^0.2
constexpr double kKDefault = 0.10915711;
constexpr double kKNote120 = 1.9449809;

double Db(double Gain) { return 20.0 * std::log10(Gain); }

struct PointCase {
    const char* Name;
    Q24Coeffs Coeffs;
    double FreqHz;
    double ExpectedDb;
    double ToleranceDb;
};

class ResponseAtPoint : public testing::TestWithParam<PointCase> {};

TEST_P(ResponseAtPoint, MatchesHandWorkedValue)
{
    const PointCase& c = GetParam();
    EXPECT_NEAR(MagnitudeDb(c.Coeffs, c.FreqHz), c.ExpectedDb, c.ToleranceDb);
}

// At its design frequency the low and high pass of a bilinear-transformed section have |H| = Q,
// the band pass 1 + K*Q; every design has unit gain where its prototype has.
INSTANTIATE_TEST_SUITE_P(
    Designs, ResponseAtPoint,
    testing::Values(PointCase{"LowPassDc", kLpDefault, 0.0, 0.0, 1e-9},
                    PointCase{"LowPassAtCutoffIsQ", kLpDefault, kFreqNote80, Db(kQDefault), 0.01},
                    PointCase{"LowPassNote57AtCutoffIsOne", kLpNote57, 440.0, 0.0, 0.01},
                    PointCase{"HighPassNyquist", kHpDefault, 24000.0, 0.0, 1e-5},
                    PointCase{"HighPassAtCutoffIsQ", kHpDefault, kFreqNote80, Db(kQDefault), 0.01},
                    PointCase{"BandPassCentre", kBpDefault, kFreqNote80, Db(1.0 + kKDefault * kQDefault), 0.01},
                    PointCase{"BandPassCentreNote120Res1", kBpNote120Res1, kFreqNote120, Db(1.0 + kKNote120 * 10.0), 0.05},
                    PointCase{"BandPassDcIsZero", kBpDefault, 0.0, kResponseFloorDb, 0.0},
                    PointCase{"NotchDc", kNotchDefault, 0.0, 0.0, 1e-4},
                    PointCase{"NotchNyquist", kNotchDefault, 24000.0, 0.0, 1e-4},
                    PointCase{"SilentFilterIsFloored", Q24Coeffs{}, 1000.0, kResponseFloorDb, 0.0}),
    [](const testing::TestParamInfo<PointCase>& i) { return std::string(i.param.Name); });

TEST(Response, BandPassDefaultCentreGainIsAbout1_17)
{
    EXPECT_NEAR(std::abs(FrequencyResponse(kBpDefault, kFreqNote80)), 1.17, 0.005);
}

TEST(Response, NotchIsFarBelowMinus60DbAtItsCentre)
{
    // (At note 0 the Q24 rounding of the words moves the zero itself from 16.4 Hz to about
    // 20 Hz, so that row has no deep notch at its design frequency.)
    for (const auto& [coeffs, freq] : {std::pair{kNotchDefault, kFreqNote80}, std::pair{kNotchNote120, kFreqNote120}}) {
        EXPECT_LT(MagnitudeDb(coeffs, freq), -60.0) << freq;
        EXPECT_GE(MagnitudeDb(coeffs, freq), kResponseFloorDb) << freq;
    }
}

TEST(Response, FloorIsTheCallersChoice)
{
    EXPECT_EQ(MagnitudeDb(kBpDefault, 0.0, -140.0), -140.0);
}

struct TypeCase {
    const char* Name;
    Q24Coeffs Coeffs;
    ResponseType Type;
    double FreqHz; // 0: no design frequency expected
    double Q;      // 0: not checked
};

class Recognition : public testing::TestWithParam<TypeCase> {};

TEST_P(Recognition, TypeFrequencyAndQ)
{
    const TypeCase& c = GetParam();
    EXPECT_EQ(RecogniseResponse(c.Coeffs), c.Type);
    const std::optional<double> f = DesignFrequencyHz(c.Coeffs);
    if (c.FreqHz > 0.0) {
        ASSERT_TRUE(f.has_value());
        // Near 0 Hz the Q24 rounding of A1 and A2 moves the poles by a few tenths of a percent.
        EXPECT_NEAR(*f, c.FreqHz, std::max(c.FreqHz * 2e-3, 0.15));
    }
    if (c.Q > 0.0) {
        const std::optional<double> q = DesignQ(c.Coeffs);
        ASSERT_TRUE(q.has_value());
        EXPECT_NEAR(*q, c.Q, c.Q * 1e-2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PublishedRows, Recognition,
    testing::Values(TypeCase{"LpDefault", kLpDefault, ResponseType::LowPass, kFreqNote80, kQDefault},
                    TypeCase{"HpDefault", kHpDefault, ResponseType::HighPass, kFreqNote80, kQDefault},
                    TypeCase{"BpDefault", kBpDefault, ResponseType::BandPass, kFreqNote80, kQDefault},
                    TypeCase{"NotchDefault", kNotchDefault, ResponseType::Notch, kFreqNote80, kQDefault},
                    TypeCase{"LpNote0", kLpNote0, ResponseType::LowPass, kFreqNote0, 1.0},
                    TypeCase{"HpNote0", kHpNote0, ResponseType::HighPass, kFreqNote0, 1.0},
                    TypeCase{"BpNote0", kBpNote0, ResponseType::BandPass, kFreqNote0, 1.0},
                    TypeCase{"NotchNote0", kNotchNote0, ResponseType::Notch, kFreqNote0, 1.0},
                    TypeCase{"LpNote120", kLpNote120, ResponseType::LowPass, kFreqNote120, 1.0},
                    TypeCase{"HpNote120", kHpNote120, ResponseType::HighPass, kFreqNote120, 1.0},
                    TypeCase{"BpNote120", kBpNote120, ResponseType::BandPass, kFreqNote120, 1.0},
                    TypeCase{"NotchNote120", kNotchNote120, ResponseType::Notch, kFreqNote120, 1.0},
                    TypeCase{"LpNote57OddB1", kLpNote57, ResponseType::LowPass, 440.0, 1.0},
                    TypeCase{"LpNote111_5", kLpNote111_5, ResponseType::LowPass, 0.0, 1.0},
                    TypeCase{"HpNote0Res1", kHpNote0Res1, ResponseType::HighPass, kFreqNote0, 10.0},
                    TypeCase{"BpNote120Res1", kBpNote120Res1, ResponseType::BandPass, kFreqNote120, 10.0},
                    TypeCase{"Silent", Q24Coeffs{}, ResponseType::Unknown, 0.0, 0.0},
                    TypeCase{"Arbitrary", Q24Coeffs{1, 2, 3, 4, 5}, ResponseType::Unknown, 0.0, 0.0}),
    [](const testing::TestParamInfo<TypeCase>& i) { return std::string(i.param.Name); });

TEST(Recognition, NoDesignFrequencyForADenominatorNoDesignHas)
{
    // 1 - a2 <= 0, and |a1 / (1 - a2)| > 1.
    EXPECT_FALSE(DesignFrequencyHz(Q24Coeffs{1 << 24, 0, 0, 0, 1 << 24}).has_value());
    EXPECT_FALSE(DesignFrequencyHz(Q24Coeffs{1 << 24, 0, 0, 3 << 24, 0}).has_value());
    EXPECT_STREQ(ResponseTypeName(ResponseType::Notch), "notch");
}

} // namespace
} // namespace zuv::emu
