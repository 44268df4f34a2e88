// The fuzzer's corpus through the RTL at speed: the fast-line build of the core (its receiver
// at 16 clocks per bit, the rest of the design the same) takes every input of the wire
// decoder's fuzz corpus, each from a fresh reset, and after each the design must stand as the
// emulator's model fed the same bytes (registers, mute, slot 0, every counter, the codec
// register files as the lines were driven). The fuzzer's seed inputs (emulator/fuzz/seeds.txt)
// always run; a corpus that `make fuzz` grows runs when $ZUV_FUZZ_CORPUS names it (make test
// sets it to build-fuzz/fuzz/corpus), in name order, up to a byte budget.
#include "emulator/core/emulator_session.h"
#include "rtl/sim/rtl_harness.h"
#include "tests/rtl/processor_state.h"
#include "tests/support/wire_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zuv {
namespace {

namespace fs = std::filesystem;

// About ten seconds of the fast line's time on one core.
constexpr std::uintmax_t kCorpusBudgetBytes = 300 * 1024;

// Reset, Bytes through the design and the emulator; what differs afterwards.
std::string RunFresh(rtl::RtlHarness& Rtl, ByteView Bytes)
{
    Rtl.Reset();
    Rtl.Send(std::string(Bytes));
    Rtl.RunUntilUartIdle();
    emu::EmulatorSession ref;
    ref.Feed(Bytes);
    return test::Differences(test::StateOf(ref.Decoder().Totals(), ref.Processor(), ref.Bus()), test::StateOf(Rtl));
}

// The seeds of emulator/fuzz/seeds.txt: one "NAME: hex bytes" a line; '#' starts a comment.
std::vector<std::pair<std::string, ByteString>> FuzzSeeds()
{
    std::ifstream in(ZUV_FUZZ_SEEDS);
    std::vector<std::pair<std::string, ByteString>> seeds;
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        if (line.empty() || line[0] == '#' || colon == std::string::npos)
            continue;
        seeds.emplace_back(line.substr(0, colon), test::HexBytes(line.substr(colon + 1)));
    }
    return seeds;
}

TEST(RtlCorpus, TheFuzzersSeedsOnTheFastLine)
{
    rtl::RtlHarness rtl({}, rtl::RtlHarness::Line::Fast);
    const auto seeds = FuzzSeeds();
    ASSERT_GE(seeds.size(), 4u) << ZUV_FUZZ_SEEDS;
    for (const auto& [name, bytes] : seeds)
        EXPECT_EQ(RunFresh(rtl, bytes), "") << name;
    // The panel's start-up, so that the fast line is seen to carry a long stream whole.
    EXPECT_EQ(RunFresh(rtl, test::InitCodecsWire() + test::ResetBlockWire() + test::DefaultLowPassWire()), "");
    EXPECT_EQ(rtl.Codecs().Register(0, 7), 0x046);
}

TEST(RtlCorpus, TheFuzzCorpusOnTheFastLine)
{
    const char* env = std::getenv("ZUV_FUZZ_CORPUS");
    if (!env || !*env)
        GTEST_SKIP() << "no fuzz corpus named ($ZUV_FUZZ_CORPUS; make test names the one make fuzz grows)";
    const fs::path dir(env);
    std::error_code ec;
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file())
            files.push_back(e.path());
    if (files.empty())
        GTEST_SKIP() << "no fuzz corpus at " << dir << " yet (make fuzz grows one)";
    std::sort(files.begin(), files.end());

    rtl::RtlHarness rtl({}, rtl::RtlHarness::Line::Fast);
    std::uintmax_t bytes = 0;
    std::size_t run = 0;
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        const ByteString data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes + data.size() > kCorpusBudgetBytes)
            continue; // too much for the budget left; smaller ones may still fit
        bytes += data.size();
        ++run;
        EXPECT_EQ(RunFresh(rtl, data), "") << f;
    }
    RecordProperty("inputs", static_cast<int>(run));
    std::printf("%zu of %zu corpus inputs, %ju bytes\n", run, files.size(), bytes);
}

} // namespace
} // namespace zuv
