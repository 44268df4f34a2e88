// The coefficient design against its published values: the coefficient sets, the 32-bit
// intermediates bit for bit, the limits, and the invariants over every panel setting.

#include "design/coeffs.h"
#include "design/filter_response.h"
#include "design/panel_grid.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace zuv {
namespace {

// Every response of the table, in the order of its type codes.
constexpr auto AllResponses = [] {
    std::array<TFilterResponse, FilterResponseCount> all{};
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = FilterResponses[i].Response;
    return all;
}();

constexpr std::size_t Code(TFilterResponse r) { return static_cast<std::size_t>(r); }

constexpr float Bits(std::uint32_t b) { return std::bit_cast<float>(b); }

enum class Check {
    Coefficients, // Response at (Note, Resonance) gives Expected
    Intermediate, // the front end's Stage at (Note, Resonance) has the bit pattern Pattern
    Frequency,    // NoteToFreq(Note) has the bit pattern Pattern
    SameAs,       // every response at (Note, Resonance) equals (OtherNote, OtherResonance), swept
};
enum class Stage { f, K, K2, d, s, N };
// For SameAs: which argument runs over all the panel's values while the other is held.
enum class Sweep { None, ResonancePositions, CutoffPositions };

struct EdgeCase {
    const char* Name;
    Check Kind;
    float Note;
    float Resonance;
    TFilterResponse Response = TFilterResponse::LowPass;
    TBiquadCoeffs Expected{};
    Stage Which = Stage::f;
    std::uint32_t Pattern = 0;
    float OtherNote = 0;
    float OtherResonance = 0;
    Sweep Over = Sweep::None;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.Name; }

EdgeCase Coeffs(const char* name, float note, float res, TFilterResponse r, TBiquadCoeffs expected)
{
    return {.Name = name, .Kind = Check::Coefficients, .Note = note, .Resonance = res, .Response = r, .Expected = expected};
}
EdgeCase Inter(const char* name, float note, float res, Stage which, std::uint32_t pattern)
{
    return {.Name = name, .Kind = Check::Intermediate, .Note = note, .Resonance = res, .Which = which, .Pattern = pattern};
}
EdgeCase Freq(const char* name, float note, std::uint32_t pattern)
{
    return {.Name = name, .Kind = Check::Frequency, .Note = note, .Resonance = 0, .Pattern = pattern};
}
EdgeCase Same(const char* name, float note, float res, float otherNote, float otherRes, Sweep over)
{
    return {.Name = name, .Kind = Check::SameAs, .Note = note, .Resonance = res,
            .OtherNote = otherNote, .OtherResonance = otherRes, .Over = over};
}

constexpr auto LP = TFilterResponse::LowPass;
constexpr auto HP = TFilterResponse::HighPass;
constexpr auto BP = TFilterResponse::BandPass;
constexpr auto BS = TFilterResponse::Notch;
const float Res02 = Bits(0x3E4CCCCD); // the 32-bit float 0.2

const EdgeCase EdgeCases[] = {
    // Default setting: note 80, resonance 0.2.
    Inter("Default_f", 80, Res02, Stage::f, 0x44CFA70F),
    Inter("Default_K", 80, Res02, Stage::K, 0x3DDF8DC3),
    Inter("Default_K2", 80, Res02, Stage::K2, 0x3C433848),
    Inter("Default_s", 80, Res02, Stage::s, 0x3F21866C),
    Inter("Default_N", 80, Res02, Stage::N, 0x3F8A5749),
    Coeffs("Default_LowPass", 80, Res02, LP, {184962, 369924, 184962, 30676321, -14638953}),
    Coeffs("Default_HighPass", 80, Res02, HP, {15523123, -31046246, 15523123, 30676321, -14638953}),
    Coeffs("Default_BandPass", 80, Res02, BP, {1254094, 0, -1254094, 30676321, -14638953}),
    Coeffs("Default_Notch", 80, Res02, BS, {15708085, -30676321, 15708085, 30676321, -14638953}),
    // Lowest note of the panel.
    Inter("Note0_f", 0, 0, Stage::f, 0x4182CFFC),
    Inter("Note0_K", 0, 0, Stage::K, 0x3A8C4632),
    Inter("Note0_s", 0, 0, Stage::s, 0x3F800000),
    Inter("Note0_N", 0, 0, Stage::N, 0x3F80231B),
    Coeffs("Note0_LowPass", 0, 0, LP, {19, 38, 19, 33518484, -16741345}),
    Coeffs("Note0_HighPass", 0, 0, HP, {16759261, -33518522, 16759261, 33518484, -16741345}),
    Coeffs("Note0_BandPass", 0, 0, BP, {17955, 0, -17955, 33518484, -16741345}),
    Coeffs("Note0_Notch", 0, 0, BS, {16759280, -33518484, 16759280, 33518484, -16741345}),
    // Highest note.
    Inter("Note120_f", 120, 0, Stage::f, 0x4682D02B),
    Inter("Note120_K", 120, 0, Stage::K, 0x3FF8F522),
    Inter("Note120_N", 120, 0, Stage::N, 0x40D74B37),
    Coeffs("Note120_LowPass", 120, 0, LP, {9433416, 18866832, 9433416, -13879500, -7076950}),
    Coeffs("Note120_HighPass", 120, 0, HP, {2493666, -4987332, 2493666, -13879500, -7076950}),
    Coeffs("Note120_BandPass", 120, 0, BP, {14283550, 0, -14283550, -13879500, -7076950}),
    Coeffs("Note120_Notch", 120, 0, BS, {11927083, 13879500, 11927083, -13879500, -7076950}),
    // Notes above 120 are limited to 120, for every response and resonance.
    Same("Note130_IsNote120", 130, 0, 120, 0, Sweep::ResonancePositions),
    // Note 57 is 440 Hz exactly; twelve steps up is not quite 880 Hz.
    Freq("Note57_Is440", 57, 0x43DC0000),
    Freq("Note69_Is880_00049", 69, 0x445C0008),
    Freq("Note0_Is16_351555", 0, 0x4182CFFC),
    Freq("Note120_Is16744_084", 120, 0x4682D02B),
    // Resonance limits.
    Inter("Res0_s", 80, 0, Stage::s, 0x3F800000),
    Inter("Res1_s", 80, 1, Stage::s, 0x3DCCCCCD),
    Inter("ResMinus1_s", 80, -1, Stage::s, 0x41200000),
    Inter("Res2_d", 80, 2, Stage::d, 0x40000000),
    Inter("ResMinus3_d", 80, -3, Stage::d, 0xC0000000),
    Same("Res2_IsRes1", 0, 2, 0, 1, Sweep::CutoffPositions),
    Same("ResMinus3_IsResMinus1", 0, -3, 0, -1, Sweep::CutoffPositions),
    // Low-pass rounding: B1 converted on its own comes out as 2*B0 + 1.
    Coeffs("Note57_LowPass", 57, 0, LP, {13520, 27041, 13520, 32561604, -15838471}),
    // A tie in the 32-bit rounding of N goes to the even neighbour.
    Inter("Note111_5_TieN", 111.5f, 0, Stage::N, 0x401B118E),
    Coeffs("Note111_5_LowPass", 111.5f, 0, LP, {4359002, 8718005, 4359002, 5130601, -5789395}),
    // Largest magnitudes within the panel's ranges.
    Coeffs("Note0_Res1_HighPass", 0, 1, HP, {16775402, -33550804, 16775402, 33550766, -16773626}),
    // Band-pass gain above 1 at high Q.
    Coeffs("Note120_Res1_BandPass", 120, 1, BP, {13406570, 0, -13406570, -18760680, -15466047}),
    // Far below the panel K tends to 0: the limits of the feed-forward and feedback values.
    Coeffs("NoteMinus1000_LowPass", -1000, 0, LP, {0, 0, 0, 33554432, -16777216}),
    Coeffs("NoteMinus1000_HighPass", -1000, 0, HP, {16777216, -33554432, 16777216, 33554432, -16777216}),
    Coeffs("NoteMinus1000_BandPass", -1000, 0, BP, {0, 0, 0, 33554432, -16777216}),
};

float StageOf(const TDesignFrontEnd& fe, Stage s)
{
    switch (s) {
    case Stage::f: return fe.f;
    case Stage::K: return fe.K;
    case Stage::K2: return fe.K2;
    case Stage::d: return fe.d;
    case Stage::s: return fe.s;
    case Stage::N: return fe.N;
    }
    return 0;
}

class EdgeCaseTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeCaseTest, MatchesPublishedValue)
{
    const EdgeCase& c = GetParam();
    switch (c.Kind) {
    case Check::Coefficients: {
        const TBiquadCoeffs got = Design(c.Response, c.Note, c.Resonance);
        EXPECT_EQ(got.B0, c.Expected.B0);
        EXPECT_EQ(got.B1, c.Expected.B1);
        EXPECT_EQ(got.B2, c.Expected.B2);
        EXPECT_EQ(got.A1, c.Expected.A1);
        EXPECT_EQ(got.A2, c.Expected.A2);
        break;
    }
    case Check::Intermediate:
        EXPECT_EQ(std::bit_cast<std::uint32_t>(StageOf(DesignFrontEnd(c.Note, c.Resonance), c.Which)), c.Pattern);
        break;
    case Check::Frequency:
        EXPECT_EQ(std::bit_cast<std::uint32_t>(NoteToFreq(c.Note)), c.Pattern);
        break;
    case Check::SameAs: {
        const int first = c.Over == Sweep::CutoffPositions ? CutoffPositionMin : ResonancePositionMin;
        const int last = c.Over == Sweep::CutoffPositions ? CutoffPositionMax : ResonancePositionMax;
        for (int pos = first; pos <= last; ++pos) {
            float note = c.Note, other = c.OtherNote, res = c.Resonance, otherRes = c.OtherResonance;
            if (c.Over == Sweep::CutoffPositions)
                note = other = CutoffNoteAt(pos);
            else
                res = otherRes = ResonanceAt(pos);
            for (TFilterResponse r : AllResponses)
                ASSERT_EQ(Design(r, note, res), Design(r, other, otherRes))
                    << ResponseName(r) << " at position " << pos;
        }
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Published, EdgeCaseTest, ::testing::ValuesIn(EdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.Name); });

// The four Calc* entry points fill every field, whatever the record held before.
TEST(Coeffs, EveryFieldOverwritten)
{
    using Calc = void (*)(TBiquadCoeffs&, float, float);
    const std::array<std::pair<Calc, TBiquadCoeffs>, 4> cases{{
        {CalcLowPass, {184962, 369924, 184962, 30676321, -14638953}},
        {CalcHighPass, {15523123, -31046246, 15523123, 30676321, -14638953}},
        {CalcBandPass, {1254094, 0, -1254094, 30676321, -14638953}},
        {CalcNotch, {15708085, -30676321, 15708085, 30676321, -14638953}},
    }};
    for (const auto& [calc, expected] : cases) {
        TBiquadCoeffs c{-1, -1, -1, -1, -1};
        calc(c, 80, Res02);
        EXPECT_EQ(c, expected);
    }
}

// Non-finite arguments are never passed by the panel; they must still give defined values.
TEST(Coeffs, NonFiniteArgumentsStayDefined)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (TFilterResponse r : AllResponses) {
        // A note of +inf is limited to 120 like any note above it.
        EXPECT_EQ(Design(r, inf, 0), Design(r, 120, 0)) << ResponseName(r);
        // A resonance of +-inf is limited like any resonance beyond +-1.
        EXPECT_EQ(Design(r, 80, inf), Design(r, 80, 1)) << ResponseName(r);
        EXPECT_EQ(Design(r, 80, -inf), Design(r, 80, -1)) << ResponseName(r);
        (void)Design(r, 80, nan); // any value; must not trap
    }
}

// Every panel setting: each cutoff position x each resonance position x the four responses,
// checked against the relations that hold for every design.
TEST(Coeffs, InvariantsOverEveryPanelSetting)
{
    constexpr std::int32_t Bound = 33554432; // 2^25
    int failures = 0;
    long designs = 0;
    auto fail = [&](int cut, int res, const char* what) {
        if (++failures <= 10)
            ADD_FAILURE() << what << " at cut_pos " << cut << ", res_pos " << res;
    };
    for (int cut = CutoffPositionMin; cut <= CutoffPositionMax; ++cut) {
        const float note = CutoffNoteAt(cut);
        for (int res = ResonancePositionMin; res <= ResonancePositionMax; ++res) {
            const float resonance = ResonanceAt(res);
            std::array<TBiquadCoeffs, FilterResponseCount> d;
            for (std::size_t i = 0; i < AllResponses.size(); ++i, ++designs)
                d[i] = Design(AllResponses[i], note, resonance);
            // The table tool's path: the two halves of the front end computed apart, then joined.
            const TDesignFrontEnd joined = JoinFrontEnd(DesignNoteHalf(note), DesignResonanceHalf(resonance));
            for (std::size_t i = 0; i < AllResponses.size(); ++i)
                if (DesignFrom(AllResponses[i], joined) != d[i])
                    fail(cut, res, "design from the joined halves differs");
            for (const TBiquadCoeffs& c : d)
                for (std::int32_t v : {c.B0, c.B1, c.B2, c.A1, c.A2})
                    if (v < -Bound || v > Bound)
                        fail(cut, res, "field beyond +-2^25");
            const TBiquadCoeffs& lp = d[Code(TFilterResponse::LowPass)];
            const TBiquadCoeffs& hp = d[Code(TFilterResponse::HighPass)];
            const TBiquadCoeffs& bp = d[Code(TFilterResponse::BandPass)];
            const TBiquadCoeffs& bs = d[Code(TFilterResponse::Notch)];
            for (const TBiquadCoeffs& c : d)
                if (c.A1 != lp.A1 || c.A2 != lp.A2)
                    fail(cut, res, "A1/A2 differ between responses");
            if (!(lp.B2 == lp.B0 && (lp.B1 == 2 * lp.B0 || lp.B1 == 2 * lp.B0 + 1)))
                fail(cut, res, "low pass: B2 != B0 or B1 not 2*B0 (+1)");
            if (!(hp.B1 == -2 * hp.B0 && hp.B2 == hp.B0))
                fail(cut, res, "high pass: B1 != -2*B0 or B2 != B0");
            if (!(bp.B1 == 0 && bp.B2 == -bp.B0))
                fail(cut, res, "band pass: B1 != 0 or B2 != -B0");
            if (!(bs.B2 == bs.B0 && bs.B1 == -bs.A1))
                fail(cut, res, "notch: B2 != B0 or B1 != -A1");
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(designs, 965604);
}

} // namespace
} // namespace zuv
