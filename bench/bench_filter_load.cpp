// One filter load as the panel makes it on every slider move: the design, the framing and the
// six port writes, into a pseudo-terminal whose far end a reader thread drains. Each load is
// timed on its own; the median and the 99th percentile of a run are reported as counters
// (p50_us, p99_us), with the share of the 3.47 ms that the load's 40 bytes take on the wire.

#include "bench/wire_tap.h"
#include "design/filter_response.h"
#include "design/panel_grid.h"
#include "device/fpga_com_base.h"
#include "device/fpga_zuv.h"
#include "tests/support/pty_fixture.h" // PortsFolder

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kLoadWireUs = 40.0 / zuv::LinkBytesPerSecond * 1e6; // 40 bytes of 10 bits at 115200 baud
constexpr std::uint8_t kAddress = 0xF1;

// The link and its far end, made once for the whole program.
struct TRig {
    zuv::test::PortsFolder Ports;
    zuv::bench::TWireTap Tap{false};
    zuv::TFPGACOMBase Link;
    zuv::TFPGAZUV Processor{Link};
    bool Open = false;

    TRig()
    {
        Ports.Pin(1, Tap.SlavePath());
        Ports.PinMissing(2, 9);
        Ports.InstallInProcess();
        Processor.SetAddress(kAddress);
    }
};

TRig& Rig()
{
    static TRig rig;
    return rig;
}

double Percentile(std::vector<double>& v, double p)
{
    if (v.empty())
        return 0.0;
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// Cutoff positions stepped by 3 over the slider's range, as a sweep moves it; low pass,
// resonance 0.2.
void RunLoads(benchmark::State& state, bool PortOpen)
{
    TRig& rig = Rig();
    if (PortOpen && !rig.Link.Port().IsOpen() && !rig.Link.Open(1)) {
        state.SkipWithError("COM1 (the pseudo-terminal) did not open");
        return;
    }
    if (!PortOpen && rig.Link.Port().IsOpen())
        rig.Link.Port().Close();

    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(state.max_iterations));
    int pos = 400;
    const std::uint64_t bytesBefore = rig.Tap.Bytes();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const zuv::TBiquadCoeffs c = zuv::Design(zuv::TFilterResponse::LowPass, zuv::CutoffNoteAt(pos), 0.2f);
        rig.Processor.LoadFilter(0, c);
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        pos = pos >= 1197 ? 0 : pos + 3;
    }
    const double p50 = Percentile(us, 0.50);
    const double p99 = Percentile(us, 0.99);
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = p99;
    state.counters["max_us"] = *std::max_element(us.begin(), us.end());
    state.counters["wire_share_pct"] = p50 / kLoadWireUs * 100.0;
    if (PortOpen) {
        rig.Tap.WaitForBytes(bytesBefore + 40 * us.size(), std::chrono::milliseconds(5000));
        state.counters["bytes_per_load"] = static_cast<double>(rig.Tap.Bytes() - bytesBefore) / static_cast<double>(us.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The floor beneath a load: six write(2) calls of a load's pieces (2, 24, 2, 2, 8, 2 bytes) on a
// pseudo-terminal of its own, drained the same way; no design, no framing. With Polled, each
// write is preceded by a zero-timeout poll(2) for POLLOUT, as a bounded write checks first.
void SixWrites(benchmark::State& state, bool Polled)
{
    static zuv::bench::TWireTap tap{false};
    static const zuv::ByteString load(40, '\x10');
    constexpr std::size_t pieces[] = {2, 24, 2, 2, 8, 2};
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t at = 0;
        for (std::size_t n : pieces) {
            if (Polled) {
                pollfd p{tap.SlaveFd(), POLLOUT, 0};
                ::poll(&p, 1, 0);
            }
            if (::write(tap.SlaveFd(), load.data() + at, n) != static_cast<ssize_t>(n)) {
                state.SkipWithError("write to the pseudo-terminal failed");
                return;
            }
            at += n;
        }
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    state.counters["p50_us"] = Percentile(us, 0.50);
    state.counters["p99_us"] = Percentile(us, 0.99);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_SixPlainWrites(benchmark::State& state) { SixWrites(state, false); }
void BM_SixPolledWrites(benchmark::State& state) { SixWrites(state, true); }

void BM_FilterLoad(benchmark::State& state) { RunLoads(state, true); }
void BM_FilterLoadNoPort(benchmark::State& state) { RunLoads(state, false); }

// Port open first, then the port-less variant closes it.
BENCHMARK(BM_FilterLoad)->Iterations(20000)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterLoadNoPort)->Iterations(20000)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixPlainWrites)->Iterations(20000)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixPolledWrites)->Iterations(20000)->Repetitions(5)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the port's poll timer wants an application object
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
