// The training run of the profile-guided build of the processor's model: the benchmark's
// cases (bench/bench_rtl_sim.cpp), short. Audio through the I2S pins with a filter loaded, a
// sweep's filter loads through the serial line, a stream of loads on the fast-line build and
// loads with audio on the build that makes the audio clocks;
// the instrumented model counts what its code does meanwhile, and the model that zuv-rtl-sim,
// the tests and the benchmark link is compiled with those counts. Deterministic: the same
// counts on every run.

#include "rtl/sim/rtl_harness.h"
#include "rtl/sim/rtl_line.h"
#include "rtl/sim/rtl_render.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using zuv::rtl::RtlHarness;
using zuv::rtl::StereoSample;

std::vector<StereoSample> Noise(std::size_t Frames)
{
    std::vector<StereoSample> noise(Frames);
    std::uint32_t x = 1;
    for (StereoSample& f : noise) {
        x = x * 1664525u + 1013904223u;
        f = {static_cast<std::int32_t>(x) >> 8, static_cast<std::int32_t>(x << 8) >> 8};
    }
    return noise;
}

void Sweep(RtlHarness& Rtl, int Loads)
{
    zuv::rtl::RtlLine line(Rtl, {});
    for (int i = 0; i < Loads; ++i) {
        const std::int32_t b = 184962 + 1000 * i;
        line.Queue(zuv::rtl::SlotZeroLoad({b, 2 * b, b, 30676321 - 2000 * i, -14638953 + 1000 * i}));
    }
    while (line.Busy())
        line.Run(1 << 20);
}

} // namespace

int main()
{
    {
        RtlHarness rtl;
        rtl.Reset();
        rtl.Send(zuv::rtl::CodecSetUp(24) + zuv::rtl::SlotZeroLoad({184962, 369924, 184962, 30676321, -14638953}));
        rtl.RunUntilUartIdle();
        // 0.25 s of audio, with a sweep's loads arriving meanwhile.
        rtl.I2s().Queue(Noise(RtlHarness::kClockHz / RtlHarness::kClocksPerFrame / 4));
        Sweep(rtl, 10);
        rtl.Run(RtlHarness::kClockHz / 4);
        if (rtl.I2s().Received().empty()) {
            std::fprintf(stderr, "zuv-rtl-train: the model gave no audio\n");
            return 1;
        }
    }
    RtlHarness fast({}, RtlHarness::Line::Fast);
    fast.Reset();
    fast.Send(zuv::rtl::CodecSetUp(24));
    fast.RunUntilUartIdle();
    fast.I2s().Queue(Noise(2000));
    Sweep(fast, 200);
    RtlHarness master({}, RtlHarness::Line::Nominal, RtlHarness::Clocks::FromDesign);
    master.Reset();
    master.Send(zuv::rtl::CodecSetUp(24));
    master.RunUntilUartIdle();
    master.I2s().Queue(Noise(2000));
    Sweep(master, 10);
    return 0;
}
