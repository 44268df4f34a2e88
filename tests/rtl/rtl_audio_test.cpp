// The RTL's audio path through its I2S pins against the emulator's fixed-point filter: noise,
// sines and full-scale steps on both channels, filters that saturate, coefficient extremes,
// and filter loads and mutes sent over the serial line while the audio runs. Every output
// sample must equal the emulator's, bit for bit.
//
// Timing, as the processor defines it: the sample received in frame n is latched at the start
// of frame n + 1, with the coefficients and mute in force at that edge, and sent in frame
// n + 2. The tests place each load so that it takes effect in the middle of a frame (well away
// from either edge), so the sample it first applies to is known without reading the RTL.
#include "emulator/dsp/fixed_biquad.h"
#include "rtl/sim/debug_map.h"
#include "rtl/sim/rtl_harness.h"
#include "rtl/sim/rtl_render.h"
#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace zuv {
namespace {

using emu::Q24Coeffs;
using rtl::StereoSample;

constexpr std::int32_t kMax = emu::kSampleMax;
constexpr std::int32_t kMin = emu::kSampleMin;
constexpr std::int32_t kOne = 1 << 24; // 1.0 in Q24

// Something sent over the serial line while the audio runs: it first applies to input sample
// `at` (a filter load into slot 0, or a mute flag).
struct TEvent {
    std::size_t at = 0;
    std::optional<Q24Coeffs> load;
    std::optional<bool> mute;
};

struct TScenario {
    Q24Coeffs initial;
    std::vector<StereoSample> input;
    std::vector<TEvent> events; // in order, at least kEventGap samples apart
};

// A load of 40 bytes takes 40 x 10 bit times = 167 frames on the line.
constexpr std::size_t kEventGap = 200;

// The emulator's filter, one per channel, with the same loads and mutes.
std::vector<StereoSample> Expected(const TScenario& s)
{
    emu::FixedBiquad left, right;
    left.SetCoeffs(s.initial);
    right.SetCoeffs(s.initial);
    bool muted = false;
    std::size_t next = 0;
    std::vector<StereoSample> out;
    for (std::size_t i = 0; i < s.input.size(); ++i) {
        while (next < s.events.size() && s.events[next].at == i) {
            if (s.events[next].load) {
                left.SetCoeffs(*s.events[next].load);
                right.SetCoeffs(*s.events[next].load);
            }
            if (s.events[next].mute)
                muted = *s.events[next].mute;
            ++next;
        }
        const std::int32_t l = left.Process(s.input[i].left);
        const std::int32_t r = right.Process(s.input[i].right);
        out.push_back(muted ? StereoSample{} : StereoSample{l, r});
    }
    return out;
}

ByteString EventBytes(const TEvent& e)
{
    ByteString b;
    if (e.mute)
        b += test::WireFrame(test::HexBytes(*e.mute ? "F1 02 00 01" : "F1 02 00 00"));
    if (e.load)
        b += rtl::SlotZeroLoad(*e.load);
    return b;
}

void ExpectSame(const TScenario& s, const std::vector<StereoSample>& want, const std::vector<StereoSample>& got);

// Runs the scenario through the RTL, the codecs set up by SetUp (which makes codec 0 the master
// of the audio clocks); returns the output samples of the input ones, in order.
std::vector<StereoSample> ThroughRtl(const TScenario& s, const ByteString& SetUp = rtl::CodecSetUp(24))
{
    rtl::RtlHarness rtl;
    rtl.Reset();
    rtl.Send(SetUp + rtl::SlotZeroLoad(s.initial));
    rtl.RunUntilUartIdle();
    // At a frame boundary: the first input sample goes out in the next frame, n.
    EXPECT_TRUE(rtl.RunUntilFrame(rtl.I2s().FramesStarted())) << "no audio clocks";
    const std::uint64_t n = rtl.I2s().FramesStarted();
    const std::uint64_t frame0 = rtl.I2s().FirstFrameClock();
    rtl.I2s().Queue(s.input);
    const double bit = rtl::RtlHarness::kClocksPerBit;
    for (const TEvent& e : s.events) {
        // The last stop bit's middle, where the receiver takes the last byte, falls 100 clocks
        // into frame n + at: the change is in force from the start of frame n + at + 1.
        const ByteString bytes = EventBytes(e);
        const double line = static_cast<double>(bytes.size()) * 10 * bit - bit / 2;
        const double target = static_cast<double>(frame0 + (n + e.at) * rtl::RtlHarness::kClocksPerFrame + 100);
        const auto start = static_cast<std::uint64_t>(target - line);
        EXPECT_GT(start, rtl.Clock()) << "events too close together";
        rtl.Run(start - rtl.Clock());
        rtl.Send(bytes);
    }
    EXPECT_TRUE(rtl.RunUntilFrame(n + s.input.size() + 2)) << "the audio clocks stopped";
    EXPECT_EQ(rtl.ClockContention(), 0u);
    const std::vector<StereoSample>& got = rtl.I2s().Received();
    EXPECT_GE(got.size(), n + s.input.size() + 2);
    std::vector<StereoSample> out;
    for (std::size_t i = 0; i < s.input.size() && n + i + 2 < got.size(); ++i)
        out.push_back(got[n + i + 2]);
    return out;
}

void ExpectBitExact(const TScenario& s)
{
    const std::vector<StereoSample> want = Expected(s);
    const std::vector<StereoSample> got = ThroughRtl(s);
    ExpectSame(s, want, got);
}

void ExpectSame(const TScenario& s, const std::vector<StereoSample>& want, const std::vector<StereoSample>& got)
{
    ASSERT_EQ(got.size(), want.size());
    std::size_t bad = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (got[i] == want[i])
            continue;
        if (++bad <= 5)
            ADD_FAILURE() << "sample " << i << ": in " << s.input[i].left << "/" << s.input[i].right << ", want "
                          << want[i].left << "/" << want[i].right << ", got " << got[i].left << "/" << got[i].right;
    }
    EXPECT_EQ(bad, 0u) << "of " << want.size() << " samples";
}

// ---- signals --------------------------------------------------------------------------------

std::vector<StereoSample> Noise(std::size_t Count, unsigned Seed)
{
    std::mt19937 gen(Seed);
    std::uniform_int_distribution<std::int32_t> d(kMin, kMax);
    std::vector<StereoSample> v(Count);
    for (StereoSample& f : v)
        f = {d(gen), d(gen)};
    return v;
}

// Full-scale sines (left) and a lower, faster one (right).
std::vector<StereoSample> Sines(std::size_t Count, double Hz)
{
    std::vector<StereoSample> v(Count);
    for (std::size_t i = 0; i < Count; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        v[i] = {static_cast<std::int32_t>(std::lround(kMax * std::sin(2 * M_PI * Hz * t))),
                static_cast<std::int32_t>(std::lround(0.3 * kMax * std::sin(2 * M_PI * 7.3 * Hz * t)))};
    }
    return v;
}

// Full-scale steps: +max, min, 0, in runs of Run samples; the right channel inverted.
std::vector<StereoSample> Steps(std::size_t Count, std::size_t Run)
{
    static const std::int32_t kLevels[] = {kMax, kMin, 0, kMin, kMax, kMax / 2};
    std::vector<StereoSample> v(Count);
    for (std::size_t i = 0; i < Count; ++i) {
        const std::int32_t x = kLevels[(i / Run) % 6];
        v[i] = {x, x == kMin ? kMax : -x};
    }
    return v;
}

// ---- filters --------------------------------------------------------------------------------

// The published default low pass (note 80, resonance 0.2).
const Q24Coeffs kDefault{184962, 369924, 184962, 30676321, -14638953};
// A band pass with a high Q, and a notch (both from the panel's design).
const Q24Coeffs kBandPass{1254094, 0, -1254094, 30676321, -14638953};
const Q24Coeffs kNotch{15708085, -30676321, 15708085, 30676321, -14638953};
// Gain 4: every loud sample saturates.
const Q24Coeffs kGain4{4 * kOne, 0, 0, 0, 0};
// Half: every odd sample is a rounding half (round half up: -1.5 -> -1, 1.5 -> 2).
const Q24Coeffs kHalf{kOne / 2, 0, 0, 0, 0};
// An unstable recursion (poles outside the unit circle): it runs into the rails and stays.
const Q24Coeffs kUnstable{kOne / 8, 0, 0, 2 * kOne, -kOne + 1000};
// The widest words: every product at its largest.
const Q24Coeffs kExtremes{INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
const Q24Coeffs kExtremes2{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};

struct FilterCase {
    const char* name;
    Q24Coeffs coeffs;
    std::function<std::vector<StereoSample>()> input;
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

class RtlAudio : public ::testing::TestWithParam<FilterCase> {};

TEST_P(RtlAudio, EveryOutputSampleIsTheEmulatorsFilter)
{
    ExpectBitExact({GetParam().coeffs, GetParam().input(), {}});
}

INSTANTIATE_TEST_SUITE_P(
    Filters, RtlAudio,
    ::testing::Values(FilterCase{"default_noise", kDefault, [] { return Noise(1500, 1); }},
                      FilterCase{"default_sine", kDefault, [] { return Sines(1500, 440); }},
                      FilterCase{"default_steps", kDefault, [] { return Steps(1500, 97); }},
                      FilterCase{"band_pass_steps", kBandPass, [] { return Steps(1500, 13); }},
                      FilterCase{"notch_sine", kNotch, [] { return Sines(1500, 3000); }},
                      FilterCase{"gain_4_noise_saturates", kGain4, [] { return Noise(1000, 2); }},
                      FilterCase{"gain_4_sine_saturates", kGain4, [] { return Sines(1000, 1000); }},
                      FilterCase{"half_rounds_half_up", kHalf, [] { return Noise(1000, 3); }},
                      FilterCase{"unstable_runs_into_the_rails", kUnstable, [] { return Steps(1500, 300); }},
                      FilterCase{"extreme_words_noise", kExtremes, [] { return Noise(1000, 4); }},
                      FilterCase{"extreme_words_steps", kExtremes2, [] { return Steps(1000, 3); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtlAudioChanges, LoadsInMidStreamTakeEffectAtASampleBoundaryAndKeepTheState)
{
    TEvent toBandPass{300, kBandPass, {}};
    TEvent toGain4{550, kGain4, {}};
    TEvent toUnstable{800, kUnstable, {}};
    TEvent back{1100, kDefault, {}};
    ExpectBitExact({kDefault, Noise(1400, 5), {toBandPass, toGain4, toUnstable, back}});
    ExpectBitExact({kNotch, Steps(1000, 41), {TEvent{250, kExtremes, {}}, TEvent{600, kHalf, {}}}});
}

TEST(RtlAudioChanges, MuteGivesZerosWhileTheFilterRunsOn)
{
    TEvent mute{250, {}, true};
    TEvent load{500, kBandPass, {}};
    TEvent unmute{750, {}, false};
    ExpectBitExact({kDefault, Sines(1100, 220), {mute, load, unmute}});
}

// ---- the codecs as the panel sets them up ------------------------------------------------------

// A 24-bit sample as a 20-bit word carries it: the top 20 bits.
std::int32_t Top20(std::int32_t v) { return v & ~0xF; }
StereoSample Top20(const StereoSample& f) { return {Top20(f.left), Top20(f.right)}; }

// The panel's published set-up bytes: codec 0 makes the clocks, both codecs run 20-bit words.
// The ADC sends the top 20 bits of each input sample, the filter runs on them, and the DAC keeps
// the top 20 bits of its result: bit for bit the emulator's filter on the same words.
TEST(RtlCodecs, ThePanelsSetUpGivesTheFiltersResultIn20BitWords)
{
    EXPECT_EQ(rtl::CodecSetUp(20), test::InitCodecsWire());
    TScenario s{kDefault, Noise(600, 9), {TEvent{300, kGain4, {}}}};
    TScenario words = s;
    for (StereoSample& f : words.input)
        f = Top20(f);
    std::vector<StereoSample> want = Expected(words);
    for (StereoSample& f : want)
        f = Top20(f);
    ExpectSame(s, want, ThroughRtl(s, test::InitCodecsWire()));
}

ByteString CodecWrite(int Codec, unsigned Reg, unsigned Value) { return test::WireCodecStream(test::CodecWordPins(Codec, Reg, Value)); }

// The clocks, the data and silence follow the codecs' registers as the control lines set them.
TEST(RtlCodecs, ClocksAndDataFollowTheRegistersTheControlLinesSet)
{
    rtl::RtlHarness rtl;
    rtl.Reset();
    // Before the set-up no codec is master: no clocks, nothing received, nothing sent.
    EXPECT_FALSE(rtl.RunUntilFrame(0));
    EXPECT_EQ(rtl.Debug(rtl::dbg::kAudioClocks), 0u) << "clocks neither running nor driven";
    EXPECT_EQ(rtl.Debug(rtl::dbg::kAudioFrames), 0u);

    rtl.Send(test::InitCodecsWire() + rtl::SlotZeroLoad({kOne, 0, 0, 0, 0}));
    rtl.RunUntilUartIdle();
    EXPECT_TRUE(rtl.Codec(0).Master());
    EXPECT_FALSE(rtl.Codec(1).Master());
    EXPECT_EQ(rtl.Codec(0).WordBits(), 20);
    EXPECT_TRUE(rtl.Codec(1).Active());
    rtl.I2s().Queue(std::vector<StereoSample>(400, StereoSample{0x123450, -0x123450}));
    ASSERT_TRUE(rtl.RunUntilFrame(rtl.I2s().FramesStarted() + 20));
    EXPECT_EQ(rtl.Debug(rtl::dbg::kAudioClocks), 1u) << "clocks running, made by the codec";
    EXPECT_EQ(rtl.ClockContention(), 0u);
    EXPECT_EQ(rtl.I2s().Received().back(), (StereoSample{0x123450, -0x123450}));

    // Codec 1 inactive: its DAC outputs silence while the design goes on sending.
    rtl.Send(CodecWrite(1, 9, 0));
    rtl.RunUntilUartIdle();
    std::vector<StereoSample> heard;
    rtl.I2s().Take(heard);
    ASSERT_TRUE(rtl.RunUntilFrame(rtl.I2s().FramesStarted() + 4));
    rtl.I2s().Take(heard);
    for (const StereoSample& f : heard)
        EXPECT_EQ(f, StereoSample{});
    EXPECT_GT(rtl.Debug(rtl::dbg::kAudioFrames), 0u);

    // Codec 0 reset through register 15: it is a slave again, the clocks stop, the design counts
    // the frame under way as dropped and waits.
    const std::uint32_t dropped = rtl.Debug(rtl::dbg::kAudioFramesDropped);
    rtl.Send(CodecWrite(0, 15, 0));
    rtl.RunUntilUartIdle();
    EXPECT_FALSE(rtl.Codec(0).Master());
    EXPECT_FALSE(rtl.RunUntilFrame(rtl.I2s().FramesStarted()));
    EXPECT_EQ(rtl.Debug(rtl::dbg::kAudioClocks), 0u);
    EXPECT_EQ(rtl.Debug(rtl::dbg::kAudioFramesDropped), dropped + 1);
    const std::uint32_t frames = rtl.Debug(rtl::dbg::kAudioFrames);
    rtl.Run(2000);
    EXPECT_EQ(rtl.Debug(rtl::dbg::kAudioFrames), frames) << "no frame without clocks";
}

// The design's clock-master build beside the panel's set-up: codec 0 drives the clock lines too
// (the two drivers the default build avoids); with codec 0 a slave they are the design's alone.
TEST(RtlCodecs, TheClockMasterBuildFightsAMasterCodec)
{
    rtl::RtlHarness rtl({}, rtl::RtlHarness::Line::Nominal, rtl::RtlHarness::Clocks::FromDesign);
    rtl.Reset();
    EXPECT_TRUE(rtl.RunUntilFrame(2));
    EXPECT_EQ(rtl.Debug(rtl::dbg::kAudioClocks), 3u) << "clocks running and driven by the design";
    rtl.Send(test::InitCodecsWire());
    rtl.RunUntilUartIdle();
    EXPECT_GT(rtl.ClockContention(), 0u);
    rtl.Send(CodecWrite(0, 7, 0x006));
    rtl.RunUntilUartIdle();
    const std::uint64_t contention = rtl.ClockContention();
    EXPECT_TRUE(rtl.RunUntilFrame(rtl.I2s().FramesStarted() + 4));
    EXPECT_EQ(rtl.ClockContention(), contention);
}

} // namespace
} // namespace zuv
