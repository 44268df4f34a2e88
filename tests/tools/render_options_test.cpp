// zuv-emulator render's --resample and its filter by --response, --hz and --q, run as the real
// programs: an input at another rate becomes 48 kHz audio of the same pitch and length, and the
// filtered output is bit-true to that resampled input; zuv-rtl-sim render gives the same bytes;
// without --resample the refusal names the option.

#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace zuv::test {
namespace {

namespace fs = std::filesystem;

const std::string Emulator = ZUV_EMULATOR_BINARY;
const std::string RtlSim = ZUV_RTL_SIM_BINARY;
const std::string Design = ZUV_DESIGN_BINARY;
const std::string Identity = "16777216,0,0,0,0"; // B0 = 1.0: the output is the input

void PutLe(std::string& Out, std::uint32_t Value, int Bytes)
{
    for (int i = 0; i < Bytes; ++i)
        Out.push_back(static_cast<char>((Value >> (8 * i)) & 0xFF));
}

// A 16-bit mono PCM WAV at Rate holding a sine of Hz at half scale, written from the format.
std::string SineWav(std::uint32_t Rate, double Hz, std::uint32_t Frames)
{
    std::string w = "RIFF";
    PutLe(w, 36 + 2 * Frames, 4);
    w += "WAVEfmt ";
    PutLe(w, 16, 4);
    PutLe(w, 1, 2);        // PCM
    PutLe(w, 1, 2);        // mono
    PutLe(w, Rate, 4);
    PutLe(w, 2 * Rate, 4); // bytes a second
    PutLe(w, 2, 2);        // block
    PutLe(w, 16, 2);       // bits
    w += "data";
    PutLe(w, 2 * Frames, 4);
    for (std::uint32_t i = 0; i < Frames; ++i) {
        const double v = 16384.0 * std::sin(2.0 * std::numbers::pi * Hz * i / Rate);
        PutLe(w, static_cast<std::uint32_t>(static_cast<std::int16_t>(std::lround(v))), 2);
    }
    return w;
}

std::string ReadFile(const fs::path& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The samples of a 24-bit mono WAV (the render's output), from its data chunk; the rate in Rate.
std::vector<std::int32_t> Samples24(const std::string& Wav, std::uint32_t& Rate)
{
    const auto le = [&](std::size_t At, int Bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < Bytes; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(Wav[At + i])) << (8 * i);
        return v;
    };
    std::vector<std::int32_t> out;
    Rate = 0;
    for (std::size_t at = 12; at + 8 <= Wav.size();) {
        const std::string id = Wav.substr(at, 4);
        const std::uint32_t size = le(at + 4, 4);
        if (id == "fmt ")
            Rate = le(at + 12, 4);
        if (id == "data") {
            for (std::size_t s = at + 8; s + 3 <= at + 8 + size && s + 3 <= Wav.size(); s += 3) {
                std::int32_t v = static_cast<std::int32_t>(le(s, 3) << 8) >> 8;
                out.push_back(v);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

class RenderOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/zuv-render-options-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
        std::ofstream(dir / "44k.wav", std::ios::binary) << SineWav(44100, 1000.0, 44100);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

TEST_F(RenderOptions, ResampleGivesTheSamePitchAtFortyEightKilohertz)
{
    const TToolResult r = RunTool(Emulator, {"render", "--coeffs", Identity, "--resample", dir / "44k.wav", dir / "48k.wav"});
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    EXPECT_EQ(r.Err, "zuv-emulator: " + (dir / "44k.wav").string() +
                         ": resampled from 44100 Hz to 48000 Hz; the output is bit-true to the resampled input\n");
    std::uint32_t rate = 0;
    const std::vector<std::int32_t> s = Samples24(ReadFile(dir / "48k.wav"), rate);
    EXPECT_EQ(rate, 48000u);
    EXPECT_NEAR(static_cast<double>(s.size()), 48000.0, 2.0); // one second still
    // A 1 kHz sine at 48 kHz: 2000 sign changes a second, and its half-scale peak (2^22).
    int crossings = 0;
    std::int32_t peak = 0;
    for (std::size_t i = 1000; i + 1000 < s.size(); ++i) {
        crossings += (s[i - 1] < 0) != (s[i] < 0);
        peak = std::max(peak, std::abs(s[i]));
    }
    EXPECT_NEAR(crossings, 2000 * 46000 / 48000, 2);
    EXPECT_NEAR(peak, 4194304, 4194304 / 200);
}

TEST_F(RenderOptions, TheFilteredOutputIsBitTrueToTheResampledInput)
{
    const std::string lowPass = "184962,369924,184962,30676321,-14638953";
    ASSERT_EQ(RunTool(Emulator, {"render", "--coeffs", Identity, "--resample", dir / "44k.wav", dir / "48k.wav"}).ExitStatus, 0);
    ASSERT_EQ(RunTool(Emulator, {"render", "--coeffs", lowPass, dir / "48k.wav", dir / "filtered.wav"}).ExitStatus, 0);
    const TToolResult emu = RunTool(Emulator, {"render", "--coeffs", lowPass, "--resample", dir / "44k.wav", dir / "emu.wav"});
    ASSERT_EQ(emu.ExitStatus, 0) << emu.Err;
    // Equal but for the header's length field, which a resampled input cannot know beforehand.
    const std::string filtered = ReadFile(dir / "filtered.wav");
    const std::string resampled = ReadFile(dir / "emu.wav");
    std::uint32_t rate = 0;
    EXPECT_EQ(Samples24(resampled, rate), Samples24(filtered, rate));
    EXPECT_GT(filtered.size(), 100000u);

    // The processor's RTL gets the same resampled samples on its pins, and gives the same file.
    const TToolResult rtl = RunTool(RtlSim, {"render", "--coeffs", lowPass, "--resample", dir / "44k.wav", dir / "rtl.wav"});
    ASSERT_EQ(rtl.ExitStatus, 0) << rtl.Err;
    EXPECT_EQ(ReadFile(dir / "rtl.wav"), resampled);
}

TEST_F(RenderOptions, AnotherRateWithoutResampleIsRefusedNamingIt)
{
    for (const std::string& program : {Emulator, RtlSim}) {
        const TToolResult r = RunTool(program, {"render", "--coeffs", Identity, dir / "44k.wav", dir / "out.wav"});
        EXPECT_EQ(r.ExitStatus, 2);
        EXPECT_NE(r.Err.find(": sample rate 44100 Hz; render needs 48000 Hz, the rate the filter is designed for "
                             "(--resample converts it)\n"),
                  std::string::npos)
            << r.Err;
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
}

TEST_F(RenderOptions, AFilterByUnitsIsZuvDesignsFilter)
{
    std::ofstream(dir / "48k-in.wav", std::ios::binary) << SineWav(48000, 3000.0, 4800);
    const TToolResult designed = RunTool(Design, {"--format", "csv", "--response", "bp", "--hz", "2000", "--q", "4"});
    ASSERT_EQ(designed.ExitStatus, 0) << designed.Err;
    const std::string coeffs = designed.Out.substr(0, designed.Out.find('\n'));
    ASSERT_EQ(RunTool(Emulator, {"render", "--coeffs", coeffs, dir / "48k-in.wav", dir / "by-coeffs.wav"}).ExitStatus, 0);
    for (const bool grid : {false, true}) {
        std::vector<std::string> args = {"render", "--response", "bp", "--hz", "2000", "--q", "4"};
        if (grid)
            args.push_back("--grid");
        args.insert(args.end(), {dir / "48k-in.wav", dir / "by-units.wav"});
        const TToolResult r = RunTool(Emulator, args);
        ASSERT_EQ(r.ExitStatus, 0) << r.Err;
        if (!grid) {
            // The same line as zuv-design says, and the same filter.
            EXPECT_EQ(r.Err.substr(r.Err.find(':')), designed.Err.substr(designed.Err.find(':')));
            EXPECT_EQ(ReadFile(dir / "by-units.wav"), ReadFile(dir / "by-coeffs.wav"));
        } else {
            EXPECT_EQ(r.Err, "zuv-emulator: 2000 Hz, Q 4: designed on the panel's grid as note 83.2, resonance 0.6\n");
        }
    }
    const TToolResult both = RunTool(Emulator, {"render", "--coeffs", coeffs, "--response", "bp", "--hz", "2000", "--q", "4",
                                                dir / "48k-in.wav", dir / "x.wav"});
    EXPECT_EQ(both.ExitStatus, 2);
    EXPECT_EQ(both.Err, "zuv-emulator: --coeffs gives the filter itself; leave out --response, --hz and --q (try --help)\n");
}

} // namespace
} // namespace zuv::test
