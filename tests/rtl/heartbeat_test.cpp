// The heartbeat LED at CLK_HZ = 1600 (a second of 1600 clocks): half lit while waiting for the
// audio clocks, an eighth once they run, the other way round for 40 ms after a unit, a blink of
// 1/16 s on and off for 2 s after a framing error, dark in reset.

#include "tests/rtl/rtl_clock.h"

#include "Vzuv_heartbeat.h"

#include <gtest/gtest.h>

#include <string>

namespace zuv::rtltest {
namespace {

constexpr int kSecond = 1600;

// The LED over Clocks clocks, one character a clock: '#' lit, '.' dark.
std::string Watch(Clocked<Vzuv_heartbeat>& Dut, int Clocks)
{
    std::string s;
    for (int i = 0; i < Clocks; ++i) {
        Dut.Tick();
        s.push_back(Dut->led ? '#' : '.');
    }
    return s;
}

std::string Runs(int Lit, int Dark) { return std::string(static_cast<std::size_t>(Lit), '#') + std::string(static_cast<std::size_t>(Dark), '.'); }

TEST(Heartbeat, PatternsForWaitingRunningUnitsAndErrors)
{
    Clocked<Vzuv_heartbeat> dut("heartbeat");
    dut->clocks_running = 0;
    dut->unit = 0;
    dut->error = 0;
    dut->rst = 1;
    EXPECT_EQ(Watch(dut, 50), Runs(0, 50)) << "dark in reset";
    dut->rst = 0;
    EXPECT_EQ(Watch(dut, 2 * kSecond), Runs(800, 800) + Runs(800, 800));

    dut->clocks_running = 1;
    EXPECT_EQ(Watch(dut, kSecond), Runs(200, 1400));

    // A unit 100 clocks into the second: 64 clocks the other way round.
    Watch(dut, 99);
    dut->unit = 1;
    const std::string wink = Watch(dut, kSecond - 99);
    EXPECT_EQ(wink.substr(0, 1 + 64 + 36), "#" + std::string(64, '.') + std::string(36, '#'));
    EXPECT_EQ(wink.find('#', 101), std::string::npos);

    // A framing error: 2 s of 100 clocks lit, 100 dark, whatever else happens.
    dut->error = 1;
    Watch(dut, 1);
    dut->unit = 0;
    std::string blink;
    for (int i = 0; i < 16; ++i)
        blink += Runs(100, 100);
    EXPECT_EQ(Watch(dut, 2 * kSecond), blink);
    // Then the running beat again, one clock into its second.
    EXPECT_EQ(Watch(dut, kSecond), Runs(199, 1400) + "#");
}

} // namespace
} // namespace zuv::rtltest
