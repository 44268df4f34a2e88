// The core's netlist (synth_ice40 -dsp of zuv_core) beside its RTL on the same pins: every output
// on every clock edge and every debug word agree through start-up, loads (saturating ones too),
// mute, codec streams, malformed and random bytes, audio with its clocks starting, stopping and
// glitching, and resets in the middle of it all.

#include "Vgate_zuv_core.h"
#include "Vgold_zuv_core.h"
#include "Vgate_zuv_core_slow_clock.h"
#include "Vgold_zuv_core_slow_clock.h"
#include "zuv_core_slow_clock_pins.h"
#include "zuv_core_pins.h"

#include "rtl/sim/debug_map.h"
#include "tests/gate/bench.h"
#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace zuv::gate {
namespace {

using test::HexBytes;
using CorePair = Lockstep<zuv_core_pins, Vgold_zuv_core, Vgate_zuv_core>;
using SlowClockPair = Lockstep<zuv_core_slow_clock_pins, Vgold_zuv_core_slow_clock, Vgate_zuv_core_slow_clock>;

constexpr double kClocksPerBit = 12288000.0 / 115200.0;
// The core built for a clock of 64 kHz and a line of 2000 baud (zuv_core_slow_clock): its
// heartbeat's second is 64000 clocks, so that every pattern of the LED is seen in a short run.
constexpr std::uint64_t kSlowSecond = 64000;
constexpr double kSlowClocksPerBit = 32.0;

class GateCore : public ::testing::Test {
protected:
    GateCore() : bench("clk", kClocksPerBit, 18) {}

    // Starts the design: reset, a while without audio clocks, then codec 0's clocks.
    void StartUp()
    {
        ASSERT_TRUE(bench.Reset()) << bench.Mismatch();
        ASSERT_TRUE(bench.Run(3000)) << bench.Mismatch();
        bench.CodecClocks(true);
    }
    void SendAndCheck(const ByteString& Bytes)
    {
        bench.Send(Bytes);
        ASSERT_TRUE(bench.RunUntilSent()) << bench.Mismatch();
        ASSERT_TRUE(bench.SweepDebug()) << bench.Mismatch();
    }
    std::vector<StereoSample> RandomFrames(std::size_t Count, bool FullScale)
    {
        std::vector<StereoSample> out(Count);
        std::uniform_int_distribution<std::int32_t> any(-8388608, 8388607);
        for (std::size_t i = 0; i < Count; ++i) {
            if (FullScale)
                out[i] = {(i & 1) ? 8388607 : -8388608, (i & 2) ? -8388608 : 8388607};
            else
                out[i] = {any(random), any(random)};
        }
        return out;
    }

    Bench<CorePair> bench;
    std::mt19937 random{7};
};

TEST_F(GateCore, StartUpLoadsMuteAndCodecStreamsAgree)
{
    StartUp();
    bench.Audio(RandomFrames(60, false));
    SendAndCheck(test::ResetBlockWire());
    SendAndCheck(test::DefaultLowPassWire());
    // Both codecs' clocking registers, as the panel's set-up writes them.
    SendAndCheck(test::WireCodecStream(test::CodecWordPins(0, 7, 0x046) + test::CodecWordPins(1, 7, 0x006)));
    // Two status requests, the second while the answer to the first is on the transmit line (its
    // token has a 1B to be doubled in the report): the report goes out, and one more after it.
    bench.Send(test::WireFrame(HexBytes("F1 03 1B 00 F1 5A")));
    ASSERT_TRUE(bench.RunUntilSent()) << bench.Mismatch();
    ASSERT_TRUE(bench.Run(40 * 10 * static_cast<std::uint64_t>(kClocksPerBit))) << bench.Mismatch();
    SendAndCheck(test::WireFrame(HexBytes("F1 03 01 02 03 04")));
    ASSERT_TRUE(bench.Run(2 * 160 * 10 * static_cast<std::uint64_t>(kClocksPerBit))) << bench.Mismatch();
    ASSERT_TRUE(bench.SweepDebug()) << bench.Mismatch();
    // Full-scale input through coefficients at the ends of their range: the sums saturate both
    // ways, and the saturated outputs are fed back.
    bench.Audio(RandomFrames(40, true));
    SendAndCheck(test::FilterLoadWire(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF - 1));
    SendAndCheck(test::FilterLoadWire(-0x7FFFFFFF - 1, 0x40000000, -0x7FFFFFFF - 1, -0x7FFFFFFF - 1, 0x7FFFFFFF));
    bench.Audio(RandomFrames(30, false));
    SendAndCheck(HexBytes("1B 00 F1 02 00 01 1B 01")); // mute
    SendAndCheck(test::FilterLoadWire(16777216, 0, 0, 0, 0));
    SendAndCheck(HexBytes("1B 00 F1 02 00 00 1B 01")); // unmute
    bench.Audio(RandomFrames(20, false));
    ASSERT_TRUE(bench.Run(256 * 24)) << bench.Mismatch();
    ASSERT_TRUE(bench.SweepDebug()) << bench.Mismatch();
    // The stimulus reached what it was meant to: the loads were taken, audio ran through them.
    EXPECT_EQ(bench.Debug(rtl::dbg::kCommits), 4u);
    EXPECT_EQ(bench.Debug(rtl::dbg::kMuteCommands), 2u);
    EXPECT_EQ(bench.Debug(rtl::dbg::kCodecStreams), 1u);
    EXPECT_EQ(bench.Debug(rtl::dbg::kStatusRequests), 2u);
    EXPECT_EQ(bench.Debug(rtl::dbg::kStatusToken), 0x04030201u);
    EXPECT_GT(bench.Debug(rtl::dbg::kAudioFrames), 150u);
}

TEST_F(GateCore, MalformedAndRandomBytesAgree)
{
    StartUp();
    for (const char* unit : {
             "1B 00 F1 00 20 00 1B 42 11 22 33 44 1B 01",       // unpaired escape
             "1B 42 1B 00 F1 02 00 00 1B 01",                   // unknown kind
             "1B 1B 1B 80 8C 8D 04",                            // stray 1B 1B before a stream
             "1B 00 F1 00 20 00 01 02 03 04 1B 00 F1 02 00 00 1B 01", // frame cut by a frame
             "1B 80 88 89 8B 89 1B 00 F1 02 00 00 1B 01",       // stream cut by a frame
             "1B 80 88 1B 85 04 1B 80 8C 04",                   // escape in a codec stream
             "00 01 02 F1 80 04 1B 00 F1 02 00 00 1B 01",       // stray bytes
             "1B 80 88 42 89 04 1B 80 8C 04",                   // bad state
             "1B 01 1B 00 1B 01 1B 00 F1 1B 01",                // end outside a unit, empty frames
             "1B 00 F2 00 20 00 01 00 00 00 1B 01",             // other address
             "1B 00 F1 07 00 01 1B 01 1B 00 F1 02 00 01 00 1B 01", // unknown command, too long
             "1B 00 F1 02 00 02 1B 01 1B 00 F1 02 01 01 1B 01", // bad mute flags
             "1B 00 F1 00 20 00 01 02 03 04 05 1B 01",          // partial word
             "1B 00 F1 00 20 20 00 06 00 00 1B 01 1B 00 F1 00 20 20 03 05 00 00 1B 01", // bad commits
             "1B 00 F1 00 FF FE 01 00 00 00 02 00 00 00 03 00 00 00 1B 01", // write wrapping to 0000
             "1B 00 F1 00 10 00 01 00 00 00 1B 01 1B 00 F1 00 20 05 01 00 00 00 1B 01"}) // other registers
        SendAndCheck(HexBytes(unit));

    // Framing errors, then a sender 3 % fast and one 3 % slow.
    bench.SendWithLowStopBit(0x1B);
    bench.SendWithLowStopBit(0x55);
    SendAndCheck(HexBytes("1B 00 F1 02 00 01 1B 01"));
    for (const double rate : {0.97, 1.03}) {
        bench.Uart().SetClocksPerBit(kClocksPerBit * rate);
        SendAndCheck(test::DefaultLowPassWire());
    }
    bench.Uart().SetClocksPerBit(kClocksPerBit);

    // Random bytes, the wire's own bytes among them often enough to open and cut units.
    static constexpr std::uint8_t kWireBytes[] = {0x1B, 0x1B, 0x00, 0x01, 0x80, 0x04, 0xF1, 0x02, 0x20};
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 2 * static_cast<int>(std::size(kWireBytes)) - 1);
    for (int block = 0; block < 4; ++block) {
        ByteString bytes;
        for (int i = 0; i < 100; ++i) {
            const int p = pick(random);
            bytes.push_back(static_cast<char>(p < static_cast<int>(std::size(kWireBytes)) ? kWireBytes[p] : byte(random)));
        }
        SendAndCheck(bytes);
    }
    EXPECT_EQ(bench.Debug(rtl::dbg::kUartFramingErrors), 2u);
    EXPECT_GT(bench.Debug(rtl::dbg::kUnitsOpened), 30u);
}

TEST_F(GateCore, AudioThroughClockLossGlitchesAndMidRunResetsAgree)
{
    StartUp();
    bench.Audio(RandomFrames(400, false));
    SendAndCheck(test::DefaultLowPassWire());
    ASSERT_TRUE(bench.Run(256 * 40)) << bench.Mismatch();
    // The clocks stop, glitch and come back.
    bench.CodecClocks(false);
    ASSERT_TRUE(bench.Run(2000)) << bench.Mismatch();
    bench.Glitch(600);
    ASSERT_TRUE(bench.Run(600)) << bench.Mismatch();
    bench.CodecClocks(true);
    ASSERT_TRUE(bench.Run(256 * 20)) << bench.Mismatch();
    ASSERT_TRUE(bench.SweepDebug()) << bench.Mismatch();

    // A codec stream leaves the control lines away from their idle state, for the reset to
    // put them back.
    SendAndCheck(test::WireCodecStream(test::CodecWordPins(1, 9, 0x001).substr(0, 30)));
    // A reset in the middle of a filter load on the line and of an audio frame; then the
    // design starts again and takes what comes after.
    bench.Send(test::FilterLoadWire(0x01000000, -0x00800000, 0x00400000, 0x00C00000, -0x00600000));
    ASSERT_TRUE(bench.Run(static_cast<std::uint64_t>(kClocksPerBit * 10 * 13) + 77)) << bench.Mismatch();
    ASSERT_TRUE(bench.Reset(3)) << bench.Mismatch();
    ASSERT_TRUE(bench.RunUntilSent()) << bench.Mismatch();
    ASSERT_TRUE(bench.SweepDebug()) << bench.Mismatch();
    bench.Audio(RandomFrames(40, true));
    SendAndCheck(test::FilterLoadWire(0x01000000, -0x00800000, 0x00400000, 0x00C00000, -0x00600000));
    ASSERT_TRUE(bench.Run(256 * 30)) << bench.Mismatch();
    ASSERT_TRUE(bench.SweepDebug()) << bench.Mismatch();
    // Since the reset: the commit frame after the cut one, and the load after that.
    EXPECT_EQ(bench.Debug(rtl::dbg::kCommits), 2u);
    EXPECT_GT(bench.Debug(rtl::dbg::kAudioFrames), 20u);
}

TEST(GateCoreSlowClock, TheHeartbeatThroughWaitingUnitsAndFramingErrorsAgrees)
{
    Bench<SlowClockPair> bench("clk", kSlowClocksPerBit, 3);
    const int led = SlowClockPair::Output("led_beat");
    ASSERT_NE(led, SlowClockPair::kNoPin);
    ASSERT_TRUE(bench.Reset()) << bench.Mismatch();
    // Waiting for the audio clocks: lit for half of every second.
    ASSERT_TRUE(bench.Run(kSlowSecond + kSlowSecond / 4)) << bench.Mismatch();
    EXPECT_EQ(bench.Pins().Gold(led), 1u);
    ASSERT_TRUE(bench.Run(kSlowSecond / 2)) << bench.Mismatch();
    EXPECT_EQ(bench.Pins().Gold(led), 0u);
    // The clocks run: a short flash each second; units make it wink.
    bench.CodecClocks(true);
    ASSERT_TRUE(bench.Run(kSlowSecond)) << bench.Mismatch();
    for (int i = 0; i < 3; ++i) {
        bench.Send(HexBytes("1B 00 F1 02 00 01 1B 01"));
        ASSERT_TRUE(bench.RunUntilSent()) << bench.Mismatch();
        ASSERT_TRUE(bench.Run(kSlowSecond / 3)) << bench.Mismatch();
    }
    // A framing error: the fast blink for two seconds, and another one in the middle of it.
    bench.SendWithLowStopBit(0x42);
    ASSERT_TRUE(bench.RunUntilSent()) << bench.Mismatch();
    ASSERT_TRUE(bench.Run(kSlowSecond)) << bench.Mismatch();
    bench.SendWithLowStopBit(0x42);
    bench.Send(HexBytes("1B 00 F1 02 00 00 1B 01"));
    ASSERT_TRUE(bench.RunUntilSent()) << bench.Mismatch();
    ASSERT_TRUE(bench.Run(2 * kSlowSecond + kSlowSecond / 2)) << bench.Mismatch();
    // The clocks stop: back to waiting.
    bench.CodecClocks(false);
    ASSERT_TRUE(bench.Run(kSlowSecond)) << bench.Mismatch();
    ASSERT_TRUE(bench.SweepDebug()) << bench.Mismatch();
    EXPECT_EQ(bench.Debug(rtl::dbg::kUartFramingErrors), 2u);
    EXPECT_EQ(bench.Debug(rtl::dbg::kMuteCommands), 4u);
}

} // namespace
} // namespace zuv::gate
