// The serial receiver fed at bit level: senders off the nominal baud rate, back-to-back bytes,
// low stop bits, a line held low, glitches.

#include "device/link_rate.h"
#include "tests/rtl/rtl_clock.h"

#include "Vzuv_uart_rx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace zuv::rtltest {
namespace {

constexpr double kClockHz = 12288000.0;
constexpr double kBaud = LinkBaudRate; // the module's default BAUD

// The line level clock by clock, built from levels held for a (fractional) number of clocks.
class Line {
public:
    void Hold(bool Level, double Clocks)
    {
        FEnd += Clocks;
        while (static_cast<double>(FLevels.size()) < std::round(FEnd))
            FLevels.push_back(Level);
    }
    // One 8N1 character, LSB first, with the given bit time and stop-bit level.
    void Byte(std::uint8_t Value, double BitClocks, bool Stop = true)
    {
        Hold(false, BitClocks);
        for (int i = 0; i < 8; ++i)
            Hold(((Value >> i) & 1) != 0, BitClocks);
        Hold(Stop, BitClocks);
    }
    const std::vector<bool>& Levels() const { return FLevels; }

private:
    std::vector<bool> FLevels;
    double FEnd = 0;
};

struct Received {
    std::vector<std::uint8_t> bytes;
    std::uint32_t counted = 0;
    std::uint32_t framingErrors = 0;
};

Received Receive(const Line& In)
{
    Clocked<Vzuv_uart_rx> dut("uart_rx");
    dut->rx = 1;
    dut.Reset();
    Received r;
    auto take = [&] {
        dut.Tick();
        if (dut->byte_valid)
            r.bytes.push_back(dut->byte_data);
    };
    for (const bool level : In.Levels()) {
        dut->rx = level ? 1 : 0;
        take();
    }
    dut->rx = 1;
    for (int i = 0; i < 2000; ++i)
        take();
    r.counted = dut->bytes_received;
    r.framingErrors = dut->framing_errors;
    return r;
}

const std::vector<std::uint8_t> kBytes = {0x00, 0xFF, 0x55, 0xAA, 0x1B, 0x80, 0x01, 0xFE, 0x7F, 0x80, 0x8C, 0x04};

class UartBaudError : public testing::TestWithParam<double> {};

TEST_P(UartBaudError, TakesBackToBackBytesFromASenderOffTheRate)
{
    const double bit = kClockHz / (kBaud * (1.0 + GetParam()));
    Line in;
    in.Hold(true, 37.3); // any phase against the receiver's clock
    for (const std::uint8_t b : kBytes)
        in.Byte(b, bit);
    in.Hold(true, 3 * bit);
    in.Byte(0x5A, bit); // after a pause as well
    std::vector<std::uint8_t> expected = kBytes;
    expected.push_back(0x5A);

    const Received r = Receive(in);
    EXPECT_EQ(r.bytes, expected);
    EXPECT_EQ(r.counted, expected.size());
    EXPECT_EQ(r.framingErrors, 0u);
}

INSTANTIATE_TEST_SUITE_P(Uart, UartBaudError, testing::Values(-0.02, -0.01, 0.0, 0.01, 0.02));

TEST(Uart, LowStopBitDropsTheByteCountsOnceAndTheNextByteIsTaken)
{
    const double bit = kClockHz / kBaud;
    struct Case {
        const char* name;
        double lowAfterStop; // bits the line stays low after the bad stop bit
    };
    for (const Case c : {Case{"stop bit low, line high at once", 0.0}, Case{"line held low (break)", 30.0}}) {
        SCOPED_TRACE(c.name);
        Line in;
        in.Hold(true, 20);
        in.Byte(0x3C, bit);
        in.Byte(0x00, bit, false);
        in.Hold(false, c.lowAfterStop * bit);
        in.Hold(true, bit);
        in.Byte(0xC3, bit);
        const Received r = Receive(in);
        EXPECT_EQ(r.bytes, (std::vector<std::uint8_t>{0x3C, 0xC3}));
        EXPECT_EQ(r.counted, 2u);
        EXPECT_EQ(r.framingErrors, 1u);
    }
}

TEST(Uart, ShortLowGlitchIsNoStartBit)
{
    const double bit = kClockHz / kBaud;
    Line in;
    in.Hold(true, 20);
    in.Hold(false, 0.3 * bit);
    in.Hold(true, 2 * bit);
    in.Byte(0x11, bit);
    const Received r = Receive(in);
    EXPECT_EQ(r.bytes, (std::vector<std::uint8_t>{0x11}));
    EXPECT_EQ(r.framingErrors, 0u);
}

} // namespace
} // namespace zuv::rtltest
