// The harness runs a clock as the rising edge alone, through the functions Verilator generated
// (rtl/sim/posedge_step.cmake); eval() on both edges is the reference. The two must give the
// same audio, the same codec writes and the same registers and counters, on the three builds
// of the core, through codec set-up, filter loads, a mute and a malformed stream.
#include "rtl/sim/rtl_harness.h"
#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace zuv {
namespace {

using rtl::RtlHarness;
using rtl::StereoSample;

struct TRun {
    std::vector<StereoSample> audio;
    std::vector<std::tuple<int, int, int>> writes;
    std::vector<std::uint32_t> debug; // every debug word, after each stretch
    std::uint64_t steps = 0;
};

TRun Drive(RtlHarness::Line Rate, RtlHarness::Clocks Audio, RtlHarness::Stepping Step)
{
    RtlHarness rtl({}, Rate, Audio, Step);
    TRun run;
    rtl.OnCodecWrite([&](const emu::CodecBus::Write& w) { run.writes.emplace_back(w.codec, w.reg, w.value); });
    rtl.Reset();
    std::vector<StereoSample> noise(600);
    std::uint32_t x = 7;
    for (StereoSample& f : noise) {
        x = x * 1664525u + 1013904223u;
        f = {static_cast<std::int32_t>(x) >> 8, static_cast<std::int32_t>(x << 8) >> 8};
    }
    rtl.I2s().Queue(noise);
    const auto look = [&] {
        for (int sel = 0; sel < 256; ++sel)
            run.debug.push_back(rtl.Debug(static_cast<std::uint8_t>(sel)));
    };
    const std::string garbage = "\x1B\x00\x12\x1B\x1B\x34\xF1\x00\x1B\x80\x00"; // cut-off and stray units
    for (const ByteString& bytes : {test::InitCodecsWire(), test::DefaultLowPassWire(),
                                    test::HexBytes("1B 00 F1 00 00 00 00 00 00 00 01 1B 80"),
                                    ByteString(garbage.data(), garbage.size()),
                                    test::FilterLoadWire(1 << 23, 0, -(1 << 22), 20000000, -9000000)}) {
        rtl.Send(std::string(bytes.data(), bytes.size()));
        rtl.RunUntilUartIdle();
        look();
    }
    rtl.Run(RtlHarness::kClocksPerFrame * 40 + 13);
    look();
    run.audio = rtl.I2s().Received();
    run.steps = rtl.CodecSteps();
    return run;
}

TEST(RtlStep, TheRisingEdgeAloneGivesWhatEvalOnBothEdgesGives)
{
    using L = RtlHarness::Line;
    using C = RtlHarness::Clocks;
    for (const auto& [rate, audio, name] : {std::tuple{L::Nominal, C::FromCodec, "nominal line"},
                                            std::tuple{L::Fast, C::FromCodec, "fast line"},
                                            std::tuple{L::Nominal, C::FromDesign, "audio clocks from the design"}}) {
        SCOPED_TRACE(name);
        const TRun edge = Drive(rate, audio, RtlHarness::Stepping::RisingEdge);
        const TRun both = Drive(rate, audio, RtlHarness::Stepping::BothEdges);
        ASSERT_GT(edge.audio.size(), 300u);
        ASSERT_FALSE(edge.writes.empty());
        EXPECT_EQ(edge.audio, both.audio);
        EXPECT_EQ(edge.writes, both.writes);
        EXPECT_EQ(edge.steps, both.steps);
        EXPECT_EQ(edge.debug, both.debug);
    }
}

} // namespace
} // namespace zuv
