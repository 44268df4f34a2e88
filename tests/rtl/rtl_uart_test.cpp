// The RTL's UART receiver at bit level: a sender whose baud rate is off by up to 2 % either
// way, and characters whose stop bit is low. Every good character must reach the decoder
// unchanged (the RTL then stands as the emulator fed the same bytes), every character with a
// low stop bit must be dropped and counted, and the receiver must find the next start bit.
#include "emulator/core/emulator_session.h"
#include "rtl/sim/debug_map.h"
#include "rtl/sim/rtl_harness.h"
#include "tests/rtl/processor_state.h"
#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zuv {
namespace {

using test::HexBytes;
namespace dbg = rtl::dbg;

class RtlUart : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override
    {
        rtl.Reset();
        // The sender's rate is the nominal one times (1 + offset): a fast sender has shorter bits.
        rtl.Uart().SetClocksPerBit(rtl::RtlHarness::kClocksPerBit / (1.0 + GetParam() / 100.0));
    }

    // Sends Bytes, those at the indices in StopLow with a low stop bit; the emulator gets the
    // others. Returns what differs afterwards.
    std::string Feed(ByteView Bytes, const std::set<std::size_t>& StopLow = {})
    {
        ByteString good;
        for (std::size_t i = 0; i < Bytes.size(); ++i) {
            const bool low = StopLow.count(i) != 0;
            rtl.Uart().Queue(static_cast<std::uint8_t>(Bytes[i]), low);
            if (!low)
                good.push_back(Bytes[i]);
        }
        rtl.RunUntilUartIdle();
        sent += Bytes.size();
        dropped += StopLow.size();
        ref.Feed(good);
        return test::Differences(test::StateOf(ref.Decoder().Totals(), ref.Processor(), ref.Bus()), test::StateOf(rtl));
    }

    void ExpectLineCounts()
    {
        EXPECT_EQ(rtl.Debug(dbg::kUartBytes), sent - dropped);
        EXPECT_EQ(rtl.Debug(dbg::kUartFramingErrors), dropped);
    }

    rtl::RtlHarness rtl;
    emu::EmulatorSession ref;
    std::uint32_t sent = 0, dropped = 0;
};

// Every byte value, back to back, as the words of reset blocks (five words a frame, so each
// byte lands in a register that is compared).
TEST_P(RtlUart, EveryByteValueArrivesBackToBack)
{
    for (unsigned first = 0; first < 256; first += 20) {
        ByteString payload = HexBytes("F1 00 00 00");
        for (unsigned v = first; v < first + 20; ++v)
            payload.push_back(static_cast<char>(v & 0xFF));
        EXPECT_EQ(Feed(test::WireFrame(payload)), "") << "bytes from " << first;
    }
    EXPECT_EQ(rtl.Debug(dbg::kResetRegisters + 4), 0x03020100u); // the last frame wrapped round to 00
    ExpectLineCounts();
}

TEST_P(RtlUart, TheCodecSetUpAndAFilterLoadArrive)
{
    EXPECT_EQ(Feed(test::InitCodecsWire() + test::DefaultLowPassWire()), "");
    for (const test::CodecSetupRow& r : test::kCodecSetup)
        EXPECT_EQ(rtl.Codecs().Register(1, static_cast<int>(r.Reg)), static_cast<int>(r.Value1)) << "r" << r.Reg;
    ExpectLineCounts();
}

struct StopCase {
    const char* name;
    const char* hex;
    std::set<std::size_t> stopLow;
};

// Low stop bits: on a payload byte (the frame loses a byte), on the 1B of an end marker (the
// frame runs on into the next one), on a 00 byte (the line is low for ten bit times), on two
// characters in a row, and on the last character of the stream.
TEST_P(RtlUart, CharactersWithALowStopBitAreDroppedAndCounted)
{
    const std::vector<StopCase> cases{
        {"payload byte", "1B 00 F1 00 20 00 11 22 33 44 1B 01", {7}},
        {"end marker", "1B 00 F1 02 00 01 1B 01 1B 00 F1 02 00 00 1B 01", {6}},
        {"zero byte", "1B 00 F1 02 00 01 1B 01 00 1B 00 F1 02 00 00 1B 01", {8}},
        {"two in a row", "1B 00 F1 00 00 00 01 02 03 04 05 06 07 08 1B 01", {9, 10}},
        {"start marker", "1B 00 F1 02 00 01 1B 01", {1}},
        {"last character", "1B 00 F1 02 00 01 1B 01", {7}},
    };
    for (const StopCase& c : cases) {
        EXPECT_EQ(Feed(HexBytes(c.hex), c.stopLow), "") << c.name;
        // The receiver is back in step: a mute frame after it is taken.
        EXPECT_EQ(Feed(HexBytes("1B 00 F1 02 00 01 1B 01")), "") << "after " << c.name;
    }
    ExpectLineCounts();
}

INSTANTIATE_TEST_SUITE_P(BaudOffsetPercent, RtlUart, ::testing::Values(-2.0, -1.0, 0.0, 0.5, 1.0, 2.0),
                         [](const auto& info) {
                             const double v = info.param;
                             std::string s = v < 0 ? "minus_" : "plus_";
                             s += std::to_string(static_cast<int>(std::abs(v) * 10));
                             return s + "_permille";
                         });

} // namespace
} // namespace zuv
