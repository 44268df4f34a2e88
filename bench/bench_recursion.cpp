// The filter's serial floor beside render's kernel, in time per sample:
//  - BM_RecursionChain: the recursion's dependency chain alone, y = (e[n] + A1*y) >> 24 with
//    the rest of the sum ready in memory: a 64-bit multiply, an add and a shift per sample;
//  - BM_KernelMono / BM_KernelStereo: the block kernel render runs (unpack 24-bit samples, the
//    whole filter with saturation, pack), one block of 65536 samples from a zero state.
// The script reads items_per_second (samples per second) and turns it into ns per sample.

#include "emulator/dsp/block_filter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kSamples = 65536;
const zuv::emu::Q24Coeffs kLowPass{184962, 369924, 184962, 30676321, -14638953};

std::vector<unsigned char> Noise24(std::size_t Samples)
{
    std::mt19937 gen(1);
    std::vector<unsigned char> b(3 * Samples + 4);
    for (std::size_t i = 0; i < Samples; ++i) {
        const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(gen() % 8388608) - 4194304);
        b[3 * i] = static_cast<unsigned char>(v);
        b[3 * i + 1] = static_cast<unsigned char>(v >> 8);
        b[3 * i + 2] = static_cast<unsigned char>(v >> 16);
    }
    return b;
}

void BM_RecursionChain(benchmark::State& State)
{
    std::mt19937 gen(2);
    std::vector<std::int64_t> early(kSamples);
    for (auto& e : early)
        e = static_cast<std::int64_t>(gen() % (1u << 30)) << 16;
    const std::int64_t a1 = kLowPass.A1;
    std::int64_t y = 0;
    for (auto _ : State) {
        for (std::size_t i = 0; i < kSamples; ++i)
            y = (early[i] + a1 * y) >> 24;
        benchmark::DoNotOptimize(y);
    }
    State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations() * kSamples));
}
BENCHMARK(BM_RecursionChain);

void BM_Kernel(benchmark::State& State, std::size_t Channels)
{
    const std::vector<unsigned char> in = Noise24(kSamples);
    std::vector<unsigned char> out(3 * kSamples + 4);
    zuv::emu::BlockGuess guess;
    for (auto _ : State) {
        zuv::emu::GuessBlock(kLowPass, zuv::emu::Pcm24Input{in.data()}, Channels, 0, kSamples / Channels, out.data(), guess);
        benchmark::DoNotOptimize(out.data());
    }
    State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations() * kSamples));
}
BENCHMARK_CAPTURE(BM_Kernel, Mono, 1);
BENCHMARK_CAPTURE(BM_Kernel, Stereo, 2);

} // namespace
