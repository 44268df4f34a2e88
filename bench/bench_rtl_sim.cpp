// The Verilated processor's speed: simulated clocks per second and the real-time factor
// (simulated time over host time; 1 = the 12.288 MHz clock kept in real time), for the model
// alone, with its pins driven (audio running through the I2S far end), with waveform dumping,
// and for the serial line under a sweep's traffic.
//
// The sweep sends one 40-byte filter load per 10 ms tick, 4000 bytes a second; the line
// carries them in 40 x 10 bit times each, so a sweep keeps it busy 35 % of the time. zuv-rtl-sim
// runs the clock only while the line is busy, so it keeps up with a sweep when
// sweep_ticks_per_s stays above 100.

#include "rtl/sim/rtl_harness.h"
#include "rtl/sim/rtl_line.h"
#include "rtl/sim/rtl_render.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using zuv::rtl::RtlHarness;

constexpr std::uint64_t kClocks = RtlHarness::kClockHz / 10; // 100 ms of simulated time

void Report(benchmark::State& State, std::uint64_t Clocks)
{
    State.counters["clocks_per_s"] = benchmark::Counter(static_cast<double>(Clocks), benchmark::Counter::kIsRate);
    State.counters["real_time_factor"] =
        benchmark::Counter(static_cast<double>(Clocks) / RtlHarness::kClockHz, benchmark::Counter::kIsRate);
}

// Audio frames through the I2S pins with the default filter, the serial line idle. Stepping:
// 0 the rising edge alone (as everything runs the model), 1 eval() on both edges.
void BM_RtlClocksWithAudio(benchmark::State& State)
{
    RtlHarness rtl({}, RtlHarness::Line::Nominal, RtlHarness::Clocks::FromCodec,
                   State.range(0) == 0 ? RtlHarness::Stepping::RisingEdge : RtlHarness::Stepping::BothEdges);
    rtl.Reset();
    rtl.Send(zuv::rtl::CodecSetUp(24) + zuv::rtl::SlotZeroLoad({184962, 369924, 184962, 30676321, -14638953}));
    rtl.RunUntilUartIdle();
    std::vector<zuv::rtl::StereoSample> noise(kClocks / RtlHarness::kClocksPerFrame + 1);
    std::uint32_t x = 1;
    for (auto& f : noise) {
        x = x * 1664525u + 1013904223u;
        f = {static_cast<std::int32_t>(x) >> 8, static_cast<std::int32_t>(x << 8) >> 8};
    }
    std::uint64_t clocks = 0;
    std::vector<zuv::rtl::StereoSample> out;
    for (auto _ : State) {
        rtl.I2s().Queue(noise);
        rtl.Run(kClocks);
        rtl.I2s().Take(out);
        clocks += kClocks;
    }
    Report(State, clocks);
}
BENCHMARK(BM_RtlClocksWithAudio)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same with every edge dumped into a waveform file (in the temporary folder).
void BM_RtlClocksWithVcd(benchmark::State& State)
{
    char path[] = "/tmp/zuv-bench-rtl-XXXXXX.vcd";
    const int fd = ::mkstemps(path, 4);
    if (fd < 0) {
        State.SkipWithError("cannot make a temporary file");
        return;
    }
    ::close(fd);
    std::uint64_t clocks = 0;
    {
        RtlHarness rtl(path);
        rtl.Reset();
        for (auto _ : State) {
            rtl.Run(kClocks / 10);
            clocks += kClocks / 10;
        }
    }
    ::unlink(path);
    Report(State, clocks);
}
BENCHMARK(BM_RtlClocksWithVcd)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A sweep's filter loads back to back through the line, as zuv-rtl-sim carries them: how many
// ticks' worth of bytes per second of host time.
void BM_RtlLineSweepLoads(benchmark::State& State)
{
    RtlHarness rtl;
    rtl.Reset();
    std::uint64_t bytes = 0;
    zuv::rtl::RtlLine line(rtl, [&](zuv::ByteView b) { bytes += b.size(); });
    const std::string load = zuv::rtl::SlotZeroLoad({184962, 369924, 184962, 30676321, -14638953});
    const std::uint64_t start = rtl.Clock();
    for (auto _ : State) {
        for (int i = 0; i < 25; ++i)
            line.Queue(load);
        while (line.Busy())
            line.Run(1 << 20);
    }
    State.counters["sweep_ticks_per_s"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(load.size()), benchmark::Counter::kIsRate);
    Report(State, rtl.Clock() - start);
}
BENCHMARK(BM_RtlLineSweepLoads)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
