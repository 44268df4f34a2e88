// The fuzzer's corpus through the RTL at speed: the fast-line build of the core (its receiver
// at 16 clocks per bit, the rest of the design the same) takes every input of the wire
// decoder's fuzz corpus, each from a fresh reset, and after each the design must stand as the
// emulator's model fed the same bytes (registers, mute, slot 0, every counter, the codec
// register files as the lines were driven). The fuzzer's seed inputs always run; the corpus
// that `make fuzz` grows (build-fuzz/fuzz/corpus, or $ZUV_FUZZ_CORPUS) runs when it exists, in
// name order, up to a byte budget.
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

TEST(RtlCorpus, TheFuzzersSeedsOnTheFastLine)
{
    rtl::RtlHarness rtl({}, rtl::RtlHarness::Line::Fast);
    for (const char* seed : {"1B 00 F1 02 00 01 1B 01",
                             "1B 00 F1 00 20 00 00 00 00 01 1B 1B 00 00 00 1B 01 1B 00 F1 00 20 20 00 05 00 00 1B 01",
                             "1B 80 88 88 88 88 89 88 88 89 8D 04",
                             "1B 00 F1 00 00 00 00 00 00 10 00 08 11 10 00 10 22 10 00 18 33 10 00 00 00 01 1B 01"})
        EXPECT_EQ(RunFresh(rtl, test::HexBytes(seed)), "") << seed;
    // The panel's start-up, so that the fast line is seen to carry a long stream whole.
    EXPECT_EQ(RunFresh(rtl, test::InitCodecsWire() + test::ResetBlockWire() + test::DefaultLowPassWire()), "");
    EXPECT_EQ(rtl.Codecs().Register(0, 7), 0x046);
}

TEST(RtlCorpus, TheFuzzCorpusOnTheFastLine)
{
    const char* env = std::getenv("ZUV_FUZZ_CORPUS");
    const fs::path dir = env && *env ? fs::path(env) : fs::path(ZUV_FUZZ_CORPUS_DIR);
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
