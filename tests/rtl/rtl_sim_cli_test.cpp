// The real zuv-rtl-sim binary: its virtual port and --log beside zuv-emulator's on the same
// bytes, its render beside zuv-emulator's (compared with cmp), its waveform dump, and its
// command line. Every run has a private XDG_RUNTIME_DIR.
#include "emulator/core/emulator_session.h"
#include "tests/support/child_process.h"
#include "tests/support/piped_program.h"
#include "tests/support/port_client.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/tool_run.h"
#include "tests/support/wire_bytes.h"

#include "zuv_version.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zuv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough for a loaded two-core machine running the sanitizer build; reached only on failure.
constexpr auto kHangGuard = 100s;

// One live program (zuv-rtl-sim or zuv-emulator) with its output on pipes.
class Live : public PipedProgram {
public:
    Live(std::vector<std::string> Argv, const std::string& RuntimeDir) : PipedProgram(std::move(Argv), RuntimeDir, kHangGuard) {}
};

bool Exists(const std::string& Path)
{
    struct stat st {};
    return ::lstat(Path.c_str(), &st) == 0;
}

// Waits until Done() holds or the guard passes; returns Done().
bool WaitFor(const std::function<bool()>& Done)
{
    const auto deadline = ChildProcess::Clock::now() + kHangGuard;
    while (!Done() && ChildProcess::Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    return Done();
}

// The bytes a process has taken by read calls so far (rchar of /proc/PID/io), 0 if unknown.
std::uint64_t BytesReadBy(pid_t Pid)
{
    std::ifstream io("/proc/" + std::to_string(Pid) + "/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

std::size_t FileSize(const std::string& Path)
{
    struct stat st {};
    return ::stat(Path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// A session as the panel sends it (start-up, a response change, mute, reset) with damage in
// between, codec streams broken off among it, and a last codec stream still open when the
// session ends.
ByteString Session()
{
    ByteString cutWord = WireCodecStream(CodecWordPins(1, 7, 0x046) + Bytes({0x0C}));
    cutWord.pop_back();
    ByteString open = WireCodecStream(CodecWordPins(0, 2, 0x1F9) + Bytes({0x0C}));
    open.pop_back();
    return InitCodecsWire() + ResetBlockWire() + DefaultLowPassWire() + DefaultLowPassWire() +
           FilterLoadWire(1254094, 0, -1254094, 30676321, -14638953) + HexBytes("1B 00 F1 02 00 01 1B 01") +
           HexBytes("1B 42 00 00 1B 00 F1 00 20 00 01 1B 00 F1 07 00 1B 01 1B 00 F2 02 00 00 1B 01") +
           HexBytes("1B 80 8C 42 8D 04 1B 80 88 1B 85 04 1B 00 F1 00 20 20 00 06 00 00 1B 01") +
           HexBytes("1B 80 84 85 1B 80 8C 04") + cutWord + HexBytes("1B 00 F1 02 00 01 1B 01") +
           ResetBlockWire() + FilterLoadWire(15708085, -30676321, 15708085, 30676321, -14638953, 3) +
           DefaultLowPassWire() + HexBytes("1B 00 F1 02 00 00 1B 01") + open;
}

class Lines : public emu::EmulatorSession::Observer {
public:
    std::vector<std::string> lines;
    void OnUnitLine(const std::string& Line) override { lines.push_back(Line); }
};

// Both far ends on the same bytes: the same lines, the broken codec streams and the unit left
// open at the end included (that one comes once the session ends, as decode tells it).
TEST(RtlSimLive, LogMatchesTheEmulatorsOnTheSameBytesTheCaptureHoldsThemAndThePortIsCleanedUp)
{
    PortsFolder folder;
    folder.PinMissing(3, 9);
    const std::string capture = folder.RuntimeDir() + "/capture.bin";
    const std::string emuCapture = folder.RuntimeDir() + "/emu-capture.bin";
    Live rtl({ZUV_RTL_SIM_BINARY, "--log", "--port", "1", "--capture", capture}, folder.RuntimeDir());
    Live emu({ZUV_EMULATOR_BINARY, "--headless", "--log", "--port", "2", "--capture", emuCapture}, folder.RuntimeDir());
    const auto rtlFirst = rtl.ErrLine();
    ASSERT_TRUE(rtlFirst) << rtl.Stderr();
    EXPECT_EQ(rtlFirst->rfind("zuv-rtl-sim: processor on COM1 (/dev/pts/", 0), 0u) << *rtlFirst;
    ASSERT_TRUE(emu.ErrLine()) << emu.Stderr();
    const std::string link = folder.Path() + "/COM1";
    EXPECT_TRUE(Exists(link + ".lock"));

    Lines expected;
    {
        emu::EmulatorSession decode(&expected);
        decode.Feed(Session());
        decode.Finish();
    }
    ASSERT_GT(expected.lines.size(), 20u);
    // Told by hand: the codec stream broken after one bit (its first state deselects codec 0,
    // which the 1B in the stream before left selected), the word cut whole, the open unit.
    for (const char* line : {"malformed cut-short 80 => no write; 1 bad word", "codec 1 states => no write; 1 bad word",
                             "malformed cut-short 00 => c1.r7=046"})
        EXPECT_NE(std::find(expected.lines.begin(), expected.lines.end(), line), expected.lines.end()) << line;
    EXPECT_EQ(expected.lines.back(), "malformed cut-short => c0.r2=1F9");
    std::vector<std::string> fromRtl, fromEmu;
    {
        PortClient toRtl(link);
        PortClient toEmu(folder.Path() + "/COM2");
        // In pieces, as the panel writes them.
        const ByteString s = Session();
        for (std::size_t i = 0; i < s.size(); i += 37) {
            toRtl.Write(ByteView(s).substr(i, 37));
            toEmu.Write(ByteView(s).substr(i, 37));
        }
        for (std::size_t i = 0; i + 1 < expected.lines.size(); ++i) {
            fromEmu.push_back(emu.Line().value_or("(no line)"));
            fromRtl.push_back(rtl.Line().value_or("(no line)"));
        }
        // Both have read the open unit's bytes before the session ends: their captures hold them.
        EXPECT_TRUE(WaitFor([&] { return FileSize(capture) == s.size() && FileSize(emuCapture) == s.size(); }));
    }
    rtl.Signal(SIGTERM);
    emu.Signal(SIGTERM);
    fromRtl.push_back(rtl.Line().value_or("(no line)"));
    fromEmu.push_back(emu.Line().value_or("(no line)"));
    EXPECT_EQ(fromEmu, expected.lines);
    EXPECT_EQ(fromRtl, fromEmu);
    EXPECT_EQ(rtl.Wait(), 0);
    std::ifstream saved(capture, std::ios::binary);
    EXPECT_EQ(Hex(std::string((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>())), Hex(Session()));
    EXPECT_FALSE(Exists(link));
    EXPECT_FALSE(Exists(link + ".lock"));
    EXPECT_EQ(emu.Wait(), 0);
}

// Memory in port mode is flat in the length of a session: the resident size after one
// stretch of a sweep's traffic and after ten such stretches differ by less than 1 MB (keeping
// the design's audio output alone grew it by 33 bytes per byte received, 3.6 MB here).
TEST(RtlSimMemory, ResidentSizeStaysFlatOverALongSweep)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed blocks in a quarantine of its own (up to 256 MB), so the
    // resident size of an instrumented program grows with every allocation whatever it keeps.
    GTEST_SKIP() << "resident size is not the program's own under AddressSanitizer";
#endif
    const TToolResult sweep = RunTool(ZUV_CTL_BINARY, {"--dry-run", "sweep", "--seconds", "2"});
    ASSERT_EQ(sweep.ExitStatus, 0) << sweep.Err;
    const ByteString stretch = sweep.Out;
    ASSERT_GT(stretch.size(), 7000u);
    Lines decoded;
    emu::EmulatorSession(&decoded).Feed(stretch);
    ASSERT_GT(decoded.lines.size(), 300u);

    PortsFolder folder;
    folder.PinMissing(2, 9);
    Live rtl({ZUV_RTL_SIM_BINARY, "--log"}, folder.RuntimeDir());
    ASSERT_TRUE(rtl.ErrLine()) << rtl.Stderr();
    const auto residentKiB = [&] {
        std::ifstream status("/proc/" + std::to_string(rtl.Pid()) + "/status");
        std::string word;
        while (status >> word)
            if (word == "VmRSS:" && status >> word)
                return std::stol(word);
        return -1L;
    };
    PortClient panel(folder.Path() + "/COM1");
    // One stretch at a time, its lines read before the next: the design has simulated it.
    const auto send = [&](int Stretches) {
        for (int s = 0; s < Stretches; ++s) {
            panel.Write(stretch);
            for (std::size_t i = 0; i < decoded.lines.size(); ++i)
                ASSERT_EQ(rtl.Line(), decoded.lines[i]) << "stretch " << s << ", line " << i;
        }
    };
    send(1);
    const long after1 = residentKiB();
    send(9);
    const long after10 = residentKiB();
    ASSERT_GT(after1, 0);
    EXPECT_LT(after10 - after1, 1024) << "resident " << after1 << " KiB after one stretch, " << after10 << " KiB after ten";
    rtl.Signal(SIGTERM);
    EXPECT_EQ(rtl.Wait(), 0);
}

// ---- status report --------------------------------------------------------------------------

// zuv-ctl against both far ends (waiting as long as a loaded machine may need for the
// simulated line to carry the run and its answer): the same load verified, and the same report as JSON (apart from
// the request's token and the audio frame count, which runs with each one's clock); slot 0 as
// zuv-design gives it.
TEST(RtlSimStatus, VerifyAndStatusShowTheSameFromTheRtlAndTheEmulator)
{
    const TToolResult design = RunTool(ZUV_DESIGN_BINARY, {"bp", "70", "0.5"});
    ASSERT_EQ(design.ExitStatus, 0) << design.Err;
    const std::string words = design.Out.substr(0, design.Out.find('\n'));
    std::vector<nlohmann::json> reports;
    for (const char* program : {ZUV_RTL_SIM_BINARY, ZUV_EMULATOR_BINARY}) {
        PortsFolder folder;
        folder.PinMissing(2, 9);
        std::vector<std::string> argv = {program};
        if (std::string(program) == ZUV_EMULATOR_BINARY)
            argv.push_back("--headless");
        Live far(argv, folder.RuntimeDir());
        ASSERT_TRUE(far.ErrLine()) << far.Stderr();
        ::setenv("XDG_RUNTIME_DIR", folder.RuntimeDir().c_str(), 1);
        const TToolResult verify = RunTool(ZUV_CTL_BINARY, {"-p", "COM1", "init", "load", "bp", "70", "0.5", "mute", "on", "verify", "--wait", "30"});
        ASSERT_EQ(verify.ExitStatus, 0) << program << ": " << verify.Err;
        EXPECT_TRUE(verify.Out.starts_with("verified: slot 0 " + words + " (band pass, note 70.0, resonance 0.50), mute on, "))
            << verify.Out;
        const TToolResult status = RunTool(ZUV_CTL_BINARY, {"-p", "COM1", "status", "--json", "--wait", "30"});
        ASSERT_EQ(status.ExitStatus, 0) << program << ": " << status.Err;
        nlohmann::json j = nlohmann::json::parse(status.Out);
        EXPECT_GT(j["frames"].get<long>(), 0) << program;
        j.erase("token");
        j.erase("frames");
        reports.push_back(j);
        far.Signal(SIGTERM);
        EXPECT_EQ(far.Wait(), 0) << far.Stderr();
    }
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].dump(), reports[1].dump());
    const nlohmann::json& r = reports[0];
    std::string slot0;
    for (const auto& w : r["slot0"])
        slot0 += (slot0.empty() ? "" : " ") + std::to_string(w.get<long>());
    EXPECT_EQ(slot0, words);
    EXPECT_EQ(r["muted"], true);
    EXPECT_EQ(r["counters"]["commits"], 5);
    EXPECT_EQ(r["counters"]["codecWrites"], 22);
    EXPECT_EQ(r["counters"]["statusRequests"], 3); // verify's two, and status's
    EXPECT_EQ(r["counters"]["cutShort"], 0);
    EXPECT_EQ(r["codecs"][0]["7"], 0x046);
    EXPECT_EQ(r["codecs"][1]["7"], 0x006);
}

// ---- render ---------------------------------------------------------------------------------

class TempDir {
public:
    TempDir()
    {
        std::string pattern = testing::TempDir() + "zuv-rtl-render-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
    }
    ~TempDir() { fs::remove_all(FPath); }
    std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

private:
    std::string FPath;
};

// A plain PCM WAV, written field by field.
void WriteWav(const std::string& Path, int Channels, int Bits, const std::vector<std::int32_t>& Samples)
{
    std::string b;
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const std::uint32_t bytes = static_cast<std::uint32_t>(Samples.size()) * static_cast<std::uint32_t>(Bits / 8);
    b += "RIFF";
    put(36 + bytes, 4);
    b += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(static_cast<std::uint32_t>(Channels), 2);
    put(48000, 4);
    put(48000u * static_cast<std::uint32_t>(Channels * Bits / 8), 4);
    put(static_cast<std::uint32_t>(Channels * Bits / 8), 2);
    put(static_cast<std::uint32_t>(Bits), 2);
    b += "data";
    put(bytes, 4);
    for (const std::int32_t s : Samples)
        put(static_cast<std::uint32_t>(s), Bits / 8);
    std::ofstream(Path, std::ios::binary) << b;
}

struct RenderCase {
    const char* name;
    const char* coeffs;
    int channels, bits;
    std::function<std::int32_t(std::size_t)> sample; // sample i of the interleaved data
    const char* out = ".wav";                        // the outputs' extension
};

void PrintTo(const RenderCase& c, std::ostream* os)
{
    *os << c.name;
}

class RtlSimRender : public testing::TestWithParam<RenderCase> {};

TEST_P(RtlSimRender, OutputIsByteForByteTheEmulatorsRender)
{
    const RenderCase& c = GetParam();
    TempDir dir;
    std::vector<std::int32_t> samples(static_cast<std::size_t>(2400 * c.channels));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = c.sample(i);
    WriteWav(dir / "in.wav", c.channels, c.bits, samples);
    const std::string emuOut = dir / (std::string("emu") + c.out);
    const std::string rtlOut = dir / (std::string("rtl") + c.out);
    const TToolResult emu = RunTool(ZUV_EMULATOR_BINARY, {"render", "--coeffs", c.coeffs, dir / "in.wav", emuOut});
    ASSERT_EQ(emu.ExitStatus, 0) << emu.Err;
    const TToolResult rtl = RunTool(ZUV_RTL_SIM_BINARY, {"render", "--coeffs", c.coeffs, dir / "in.wav", rtlOut});
    ASSERT_EQ(rtl.ExitStatus, 0) << rtl.Err;
    EXPECT_EQ(rtl.Out, "");
    EXPECT_EQ(rtl.Err, "");
    const TToolResult cmp = RunTool("/usr/bin/cmp", {emuOut, rtlOut});
    EXPECT_EQ(cmp.ExitStatus, 0) << cmp.Out << cmp.Err;
    if (std::string(c.out) == ".wav") {
        EXPECT_EQ(fs::file_size(rtlOut), 44u + samples.size() * 3);
    }
}

std::int32_t Noise24(std::size_t i)
{
    std::mt19937 g(static_cast<unsigned>(i));
    return static_cast<std::int32_t>(g() % (1u << 24)) - (1 << 23);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RtlSimRender,
    testing::Values(RenderCase{"stereo_24_bit_noise_default", "184962,369924,184962,30676321,-14638953", 2, 24, Noise24},
                    RenderCase{"mono_16_bit_steps_gain_4", "67108864,0,0,0,0", 1, 16,
                               [](std::size_t i) { return (i / 50) % 2 ? 32767 : -32768; }},
                    RenderCase{"stereo_16_bit_sine_band_pass", "1254094,0,-1254094,30676321,-14638953", 2, 16,
                               [](std::size_t i) {
                                   return static_cast<std::int32_t>(30000 * std::sin(0.05 * static_cast<double>(i / 2)));
                               }},
                    RenderCase{"mono_24_bit_extreme_words", "-2147483648,2147483647,-2147483648,2147483647,-2147483648",
                               1, 24, Noise24},
                    // Three channels: two processors side by side, the second one carrying one channel.
                    RenderCase{"three_channels_16_bit_notch", "15708085,-30676321,15708085,30676321,-14638953", 3, 16,
                               [](std::size_t i) { return static_cast<std::int32_t>((i * 7919) % 65536) - 32768; }},
                    RenderCase{"stereo_into_flac", "184962,369924,184962,30676321,-14638953", 2, 24, Noise24, ".flac"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- play -----------------------------------------------------------------------------------

// The 24-bit samples of a render's 24-bit WAV (its 44-byte header skipped).
std::vector<std::int32_t> WavSamples24(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int32_t> v;
    for (std::size_t i = 44; i + 3 <= b.size(); i += 3) {
        const auto* p = reinterpret_cast<const unsigned char*>(b.data() + i);
        v.push_back(static_cast<std::int32_t>((p[0] << 8) | (p[1] << 16) | (static_cast<std::uint32_t>(p[2]) << 24)) >> 8);
    }
    return v;
}

// The 24-bit samples of a raw recording of 32-bit frames (as the device took them).
std::vector<std::int32_t> RawSamples32(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int32_t> v;
    for (std::size_t i = 0; i + 4 <= b.size(); i += 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(b.data() + i);
        v.push_back(static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24)) >> 8);
    }
    return v;
}

// The index of the first frame (two samples) that is not silent, or npos.
std::size_t FirstSound(const std::vector<std::int32_t>& Samples)
{
    for (std::size_t i = 0; i < Samples.size(); ++i)
        if (Samples[i] != 0)
            return i / 2;
    return std::string::npos;
}

// --play FILE with the panel's start-up sent to the port: the design's output, played into
// ALSA's file plugin (in front of a null device, so the model runs as fast as it can), is the
// emulator's render of the file looped with the filter the start-up loads. The loop begins with
// half a second of silence, longer than the start-up takes on the line, so the filter is loaded
// before the first noise sample reaches it, from the same clean state as the render's; the
// played sound is silent until then. The start-up sets both codecs to 20-bit words (register 7
// = 046 and 006): the file holds 20-bit samples, and what is played is the top 20 bits of each
// rendered sample.
TEST(RtlSimPlay, ThePlayedSamplesAreTheEmulatorsRenderOfTheLoopedFile)
{
    constexpr std::size_t kSilence = 24000, kLoop = kSilence + 12000; // frames
    TempDir dir;
    std::vector<std::int32_t> loop(2 * kLoop, 0);
    for (std::size_t i = 2 * kSilence; i < loop.size(); ++i)
        loop[i] = (Noise24(i) / 2) & ~0xF;
    WriteWav(dir / "loop.wav", 2, 24, loop);
    std::vector<std::int32_t> looped;
    for (int k = 0; k < 3; ++k)
        looped.insert(looped.end(), loop.begin(), loop.end());
    WriteWav(dir / "looped.wav", 2, 24, looped);
    const TToolResult render = RunTool(ZUV_EMULATOR_BINARY, {"render", "--coeffs", "184962,369924,184962,30676321,-14638953",
                                                             dir / "looped.wav", dir / "render.wav"});
    ASSERT_EQ(render.ExitStatus, 0) << render.Err;
    const std::vector<std::int32_t> expected = WavSamples24(dir / "render.wav");
    ASSERT_EQ(expected.size(), looped.size());
    const std::size_t expectedStart = FirstSound(expected);
    ASSERT_EQ(expectedStart, kSilence);

    const std::string played = dir / "played.raw";
    std::ofstream(dir / "alsa.conf") << "pcm.recorder { type file slave { pcm { type null } } file \"" << played
                                     << "\" format \"raw\" }\n";
    PortsFolder folder;
    folder.PinMissing(2, 9);
    const TToolResult init = RunTool(ZUV_CTL_BINARY, {"--dry-run", "init"});
    ASSERT_EQ(init.ExitStatus, 0) << init.Err;
    ::setenv("ALSA_CONFIG_PATH", (dir / "alsa.conf").c_str(), 1);
    Live rtl({ZUV_RTL_SIM_BINARY, "--play", dir / "loop.wav", "--audio-device", "recorder"}, folder.RuntimeDir());
    ::unsetenv("ALSA_CONFIG_PATH");
    ASSERT_TRUE(rtl.ErrLine()) << rtl.Stderr();
    std::vector<std::int32_t> got;
    std::size_t start = std::string::npos;
    {
        PortClient panel(folder.Path() + "/COM1");
        panel.Write(init.Out);
        // Until two and a half loops have been played after the first sound.
        EXPECT_TRUE(WaitFor([&] {
            got = RawSamples32(played);
            start = FirstSound(got);
            return start != std::string::npos && got.size() / 2 >= start + 2 * kLoop + kLoop / 2;
        }));
    }
    rtl.Signal(SIGTERM);
    EXPECT_EQ(rtl.Wait(), 0);
    EXPECT_EQ(rtl.Stderr(), "");
    ASSERT_NE(start, std::string::npos);
    ASSERT_GE(start, expectedStart);
    const std::size_t offset = start - expectedStart;
    // From a stretch of the silence before the first sound to the end of the render.
    std::size_t compared = 0;
    for (std::size_t i = 2 * (kSilence - 1000); i < expected.size() && 2 * offset + i < got.size(); ++i, ++compared)
        ASSERT_EQ(got[2 * offset + i], expected[i] & ~0xF) << "sample " << i << " of the render";
    EXPECT_GE(compared, 2 * 2 * kLoop);
}


TEST(RtlSimRenderFaults, RefusesWhatTheEmulatorRefusesAndLeavesNoOutput)
{
    TempDir dir;
    WriteWav(dir / "in.wav", 1, 16, std::vector<std::int32_t>(100, 5));
    {
        std::string b; // 44.1 kHz: the same file with another rate in its header
        std::ifstream f(dir / "in.wav", std::ios::binary);
        b.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        b[24] = static_cast<char>(0x44);
        b[25] = static_cast<char>(0xAC);
        std::ofstream(dir / "44k.wav", std::ios::binary) << b;
    }
    std::ofstream(dir / "text.wav") << "not a wav file at all, just some text";
    fs::create_directory(dir / "folder");
    const std::string k = "16777216,0,0,0,0";
    const std::vector<std::vector<std::string>> cases{
        {"render", "--coeffs", k, dir / "missing.wav", dir / "out.wav"},
        {"render", "--coeffs", k, dir / "text.wav", dir / "out.wav"},
        {"render", "--coeffs", k, dir / "in.wav", dir / "folder"},
        {"render", "--coeffs", k, dir / "in.wav", dir / "no-such-folder/out.wav"},
        {"render", "--coeffs", k, dir / "44k.wav", dir / "out.wav"},
    };
    for (const auto& args : cases) {
        const TToolResult emu = RunTool(ZUV_EMULATOR_BINARY, args);
        const TToolResult rtl = RunTool(ZUV_RTL_SIM_BINARY, args);
        EXPECT_EQ(rtl.ExitStatus, 2) << args[3] << " -> " << args[4];
        EXPECT_EQ(rtl.ExitStatus, emu.ExitStatus) << args[3];
        // The same reason, told by the other program.
        EXPECT_EQ(rtl.Err.substr(rtl.Err.find(':') + 1), emu.Err.substr(emu.Err.find(':') + 1)) << args[3];
        EXPECT_EQ(std::count(rtl.Err.begin(), rtl.Err.end(), '\n'), 1) << rtl.Err;
        EXPECT_EQ(rtl.Err.rfind("zuv-rtl-sim: ", 0), 0u) << rtl.Err;
        EXPECT_FALSE(Exists(dir / "out.wav"));
    }
}

// ---- waveforms and the command line ---------------------------------------------------------

TEST(RtlSimVcd, RenderDumpsThePinsAndAnUnwritableFileIsRefused)
{
    TempDir dir;
    WriteWav(dir / "in.wav", 2, 16, std::vector<std::int32_t>(8, 1000));
    const TToolResult r = RunTool(ZUV_RTL_SIM_BINARY, {"render", "--coeffs", "16777216,0,0,0,0", "--vcd", dir / "w.vcd",
                                                       dir / "in.wav", dir / "out.wav"});
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    std::ifstream vcd(dir / "w.vcd");
    const std::string text((std::istreambuf_iterator<char>(vcd)), std::istreambuf_iterator<char>());
    for (const char* signal : {" clk ", " uart_rx ", " i2s_bclk ", " i2s_lrclk ", " i2s_sdout ", " codec_ctl "})
        EXPECT_NE(text.find(signal), std::string::npos) << signal;
    EXPECT_NE(text.find("$enddefinitions"), std::string::npos);

    const TToolResult bad = RunTool(ZUV_RTL_SIM_BINARY, {"render", "--coeffs", "16777216,0,0,0,0", "--vcd",
                                                         dir / "folder-missing/w.vcd", dir / "in.wav", dir / "out2.wav"});
    EXPECT_EQ(bad.ExitStatus, 2);
    EXPECT_EQ(bad.Err, "zuv-rtl-sim: cannot write " + dir / "folder-missing/w.vcd" + "\n");
    EXPECT_FALSE(Exists(dir / "out2.wav"));
}

TEST(RtlSimCommandLine, HelpAndVersion)
{
    const TToolResult help = RunTool(ZUV_RTL_SIM_BINARY, {"--help"});
    EXPECT_EQ(help.ExitStatus, 0);
    for (const char* word : {"--port", "--log", "--vcd", "--play", "--audio-device", "render", "COMn"})
        EXPECT_NE(help.Out.find(word), std::string::npos) << word;
    const TToolResult renderHelp = RunTool(ZUV_RTL_SIM_BINARY, {"render", "--help"});
    EXPECT_EQ(renderHelp.ExitStatus, 0);
    EXPECT_NE(renderHelp.Out.find("--coeffs"), std::string::npos);
    const TToolResult version = RunTool(ZUV_RTL_SIM_BINARY, {"--version"});
    EXPECT_EQ(version.ExitStatus, 0);
    EXPECT_EQ(version.Out.rfind(std::string("zuv-rtl-sim (ZUV Filter Demo) ") + ZUV_VERSION + "\n", 0), 0u) << version.Out;
}

TEST(RtlSimCommandLine, BadArgumentsGiveOneLineAndStatus2)
{
    PortsFolder folder;
    folder.PinMissing(1, 9);
    const std::vector<std::vector<std::string>> cases{
        {"--port", "0"},       {"--port", "10"},          {"--port", "x"},        {"--port"},
        {"--bogus"},           {"extra"},                 {"render"},             {"render", "--coeffs", "1,2,3,4", "a", "b"},
        {"render", "--coeffs", "1,2,3,4,5,6", "a", "b"},  {"render", "--coeffs", "1,2,3,4,x", "a", "b"},
        {"render", "--coeffs", "1,2,3,4,2147483648", "a", "b"}, {"render", "--coeffs", "1,2,3,4,5", "a"},
        {"--audio-device", "default"},
    };
    // Should any of them start the live program after all, it finds only pinned numbers.
    ::setenv("XDG_RUNTIME_DIR", folder.RuntimeDir().c_str(), 1);
    for (const auto& args : cases) {
        std::string joined;
        for (const std::string& a : args)
            joined += a + " ";
        const TToolResult r = RunTool(ZUV_RTL_SIM_BINARY, args);
        EXPECT_EQ(r.ExitStatus, 2) << joined;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << joined << ": " << r.Err;
        EXPECT_EQ(r.Err.rfind("zuv-rtl-sim: ", 0), 0u) << joined << ": " << r.Err;
        EXPECT_EQ(r.Out, "") << joined;
    }
}

// ---- outputs that cannot be written -----------------------------------------------------------

enum class BrokenOut { FullDisk, ClosedPipe };

// Args run with standard output on /dev/full or on a pipe whose reader is gone, and standard
// error in a file.
struct BrokenRun {
    BrokenRun(BrokenOut Out, std::vector<std::string> Args, const std::string& RuntimeDir)
    {
        TChildSetup setup = PrivateRuntimeSetup({}, RuntimeDir);
        errPath = RuntimeDir + "/stderr.txt";
        setup.StderrFile = errPath;
        int fds[2] = {-1, -1};
        if (Out == BrokenOut::FullDisk) {
            setup.Argv = std::move(Args);
            setup.StdoutFile = "/dev/full";
        } else {
            if (::pipe2(fds, O_CLOEXEC) != 0)
                throw std::runtime_error("pipe failed");
            ::close(fds[0]);
            setup.Argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >&3 3>&-"};
            setup.Argv.insert(setup.Argv.end(), Args.begin(), Args.end());
            setup.Fd3 = fds[1];
        }
        child = std::make_unique<ChildProcess>(setup);
        if (fds[1] >= 0)
            ::close(fds[1]);
        if (!child->Started())
            throw std::runtime_error("cannot start the program");
    }
    std::string Err() const
    {
        std::ifstream in(errPath);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string errPath;
    std::unique_ptr<ChildProcess> child;
};

class RtlSimBrokenOutput : public testing::TestWithParam<BrokenOut> {};

// --help and --version whose text is lost: one line and status 1.
TEST_P(RtlSimBrokenOutput, HelpAndVersionFail)
{
    for (const char* form : {"--help", "--version"}) {
        PortsFolder folder;
        BrokenRun run(GetParam(), {ZUV_RTL_SIM_BINARY, form}, folder.RuntimeDir());
        EXPECT_EQ(ChildProcess::ExitCode(run.child->Wait(kHangGuard)), 1) << form;
        const std::string err = run.Err();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << form << ": " << err;
        EXPECT_EQ(err.rfind("zuv-rtl-sim: writing the ", 0), 0u) << err;
    }
}

// --log that standard output refuses: said once when it happens, the port still served, and
// the run ends with status 1.
TEST_P(RtlSimBrokenOutput, LogFailureIsSaidOnceAndEndsTheRunWithStatus1)
{
    PortsFolder folder;
    folder.PinMissing(2, 9);
    BrokenRun run(GetParam(), {ZUV_RTL_SIM_BINARY, "--log"}, folder.RuntimeDir());
    // The port's line comes first; wait for the port itself.
    const std::string link = folder.Path() + "/COM1";
    const auto deadline = ChildProcess::Clock::now() + kHangGuard;
    while (!Exists(link + ".lock") && ChildProcess::Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(Exists(link + ".lock")) << run.Err();
    {
        PortClient panel(link);
        panel.Write(HexBytes("1B 00 F1 02 00 01 1B 01"));
        // Standard error is a file: look until the complaint is in it.
        for (std::string err = run.Err(); std::count(err.begin(), err.end(), '\n') < 2 && ChildProcess::Clock::now() < deadline;
             err = run.Err())
            std::this_thread::sleep_for(10ms);
        panel.Write(HexBytes("1B 00 F1 02 00 00 1B 01"));
    }
    run.child->Signal(SIGINT);
    EXPECT_EQ(ChildProcess::ExitCode(run.child->Wait(kHangGuard)), 1);
    const std::string err = run.Err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("\nzuv-rtl-sim: writing the log to standard output failed: "), std::string::npos) << err;
    EXPECT_FALSE(Exists(link));
}

INSTANTIATE_TEST_SUITE_P(Outputs, RtlSimBrokenOutput, testing::Values(BrokenOut::FullDisk, BrokenOut::ClosedPipe),
                         [](const auto& i) { return std::string(i.param == BrokenOut::FullDisk ? "full_disk" : "closed_pipe"); });

// A capture that cannot be written: one line when it fails, status 1 at the end.
TEST(RtlSimCapture, AFailedCaptureEndsTheRunWithStatus1)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    PortsFolder folder;
    folder.PinMissing(2, 9);
    Live rtl({ZUV_RTL_SIM_BINARY, "--capture", "/dev/full"}, folder.RuntimeDir());
    ASSERT_TRUE(rtl.ErrLine()) << rtl.Stderr();
    {
        PortClient panel(folder.Path() + "/COM1");
        panel.Write(HexBytes("1B 00 F1 02 00 01 1B 01"));
        const auto complaint = rtl.ErrLine();
        ASSERT_TRUE(complaint);
        EXPECT_EQ(*complaint, "zuv-rtl-sim: writing the capture '/dev/full' failed: No space left on device; the capture stops here");
    }
    rtl.Signal(SIGINT);
    EXPECT_EQ(rtl.Wait(), 1);
    EXPECT_EQ(rtl.Stderr(), "") << "said once";
}

// A long argument is quoted by its first 80 characters, in every message that names it.
TEST(RtlSimCommandLine, MessagesCutLongArguments)
{
    PortsFolder folder;
    folder.PinMissing(2, 9); // COM1 free: the live run gets as far as its waveform file
    const std::string longText(200, 'q');
    const std::string cut = longText.substr(0, 80) + "...";
    struct Case {
        std::vector<std::string> args;
        std::string expected; // the message's start, once the argument is cut
    };
    const std::vector<Case> cases{
        {{"--port", longText}, "zuv-rtl-sim: --port needs a number 1 to 9, got '" + cut + "'"},
        {{"--" + longText}, "zuv-rtl-sim: "},
        {{"render", "--coeffs", longText, "a.wav", "b.wav"},
         "zuv-rtl-sim: --coeffs wants five signed 32-bit integers separated by commas, got '" + cut + "'"},
        {{"--vcd=/nonexistent/" + longText}, "zuv-rtl-sim: cannot write " + ("/nonexistent/" + longText).substr(0, 80) + "..."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{ZUV_RTL_SIM_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Live run(argv, folder.RuntimeDir());
        EXPECT_EQ(run.Wait(), 2) << c.args[0];
        const std::string err = run.Stderr();
        EXPECT_EQ(err.rfind(c.expected, 0), 0u) << err;
        EXPECT_EQ(err.find(longText.substr(0, 81)), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    Live letters({ZUV_RTL_SIM_BINARY, "--port", "abc"}, folder.RuntimeDir());
    EXPECT_EQ(letters.Wait(), 2);
    EXPECT_EQ(letters.Stderr(), "zuv-rtl-sim: --port needs a number 1 to 9, got 'abc' (try --help)\n");
}

// Every number taken: one line and status 1, nothing left behind.
TEST(RtlSimCommandLine, NoFreePortIsAFailure)
{
    PortsFolder folder;
    folder.PinMissing(1, 9);
    Live rtl({ZUV_RTL_SIM_BINARY}, folder.RuntimeDir());
    EXPECT_EQ(rtl.Wait(), 1);
    const std::string err = rtl.Stderr();
    EXPECT_EQ(err.rfind("zuv-rtl-sim: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}


// ---- outputs whose reader has stopped reading -------------------------------------------------

// Loads of the default filter, back to back: 40 bytes on the wire, two log lines of 248 bytes.
ByteString Loads(std::size_t Count)
{
    ByteString out;
    for (std::size_t i = 0; i < Count; ++i)
        out += DefaultLowPassWire();
    return out;
}

// Err without the line on the received bytes a signal left unsimulated, which comes whenever
// the line still carried more than the time after the signal lets through.
std::string WithoutNotSimulated(const std::string& Err)
{
    std::string out;
    std::size_t at = 0;
    while (at < Err.size()) {
        const std::size_t end = std::min(Err.find('\n', at), Err.size() - 1) + 1;
        const std::string line = Err.substr(at, end - at);
        if (line.find(" received bytes were not simulated: the run ended first") == std::string::npos)
            out += line;
        at = end;
    }
    return out;
}

// Standard output's reader stops reading: once the pipe is full the program still takes every
// byte from its port (the capture grows past it), a signal ends it soon, port removed, status
// 0, and standard error says how many log lines were lost.
TEST(RtlSimBlockedOutput, StoppedLogReader)
{
    PortsFolder folder;
    folder.PinMissing(2, 9);
    const std::string capture = folder.RuntimeDir() + "/wire.bin";
    // Standard output is a FIFO whose reader never reads (it only looks how full it is), in
    // the smallest size, so that a short stream fills it.
    const std::string fifo = folder.RuntimeDir() + "/log.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader.Valid());
    ASSERT_GT(::fcntl(reader.Get(), F_SETPIPE_SZ, 4096), 0);
    const int pipeSize = ::fcntl(reader.Get(), F_GETPIPE_SZ);
    TChildSetup setup = PrivateRuntimeSetup({ZUV_RTL_SIM_BINARY, "--log", "--capture", capture}, folder.RuntimeDir());
    setup.StdoutFile = fifo;
    setup.PipeStderr = true;
    setup.EndSignal = SIGKILL;
    ChildProcess rtl(setup);
    ASSERT_TRUE(rtl.Started());
    const std::optional<std::string> first = rtl.ReadErrLine(ChildProcess::Clock::now() + kHangGuard);
    ASSERT_TRUE(first && first->find("processor on COM1") != std::string::npos) << first.value_or("(no line)");
    const std::string link = folder.Path() + "/COM1";

    const ByteString before = Loads(40); // about 20 kB of log for a 4 kB pipe
    const ByteString after = Loads(20);
    {
        PortClient panel(link);
        panel.Write(before);
        // Full once it holds all but less than a line more.
        const auto inPipe = [&] {
            int n = 0;
            return ::ioctl(reader.Get(), FIONREAD, &n) == 0 ? n : 0;
        };
        ASSERT_TRUE(WaitFor([&] { return inPipe() > pipeSize - 256; })) << inPipe() << " bytes of the log in the pipe";
        // A writer stuck on standard output would leave these in the port.
        panel.Write(after);
        EXPECT_TRUE(WaitFor([&] { return FileSize(capture) == before.size() + after.size(); }))
            << "the port was read up to byte " << FileSize(capture) << " of " << before.size() + after.size();
    }
    const auto signalled = ChildProcess::Clock::now();
    rtl.Signal(SIGTERM);
    const int status = ChildProcess::ExitCode(rtl.Wait(kHangGuard));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ChildProcess::Clock::now() - signalled);
    const std::string err = rtl.ReadErr();
    EXPECT_EQ(status, 0) << err;
    EXPECT_FALSE(Exists(link));
    const std::string said = WithoutNotSimulated(err);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << err;
    EXPECT_EQ(said.rfind("zuv-rtl-sim: ", 0), 0u) << err;
    EXPECT_NE(err.find(" log line(s) dropped while standard output was not being read"), std::string::npos) << err;
    RecordProperty("ms_from_signal_to_end", static_cast<int>(took.count()));
}

// A backlog far longer than the time the outputs get: after a signal the design simulates what
// it can in that time, not the whole backlog (about a minute and a half of the line's time
// here), says how many received bytes it did not simulate, and logs what it did simulate as
// decode logs that much of the capture.
TEST(RtlSimSignal, ABacklogIsCutShortAndTheBytesNotSimulatedAreCounted)
{
    const TToolResult sweep = RunTool(ZUV_CTL_BINARY, {"--dry-run", "sweep", "--seconds", "240"});
    ASSERT_EQ(sweep.ExitStatus, 0) << sweep.Err;
    const ByteString backlog = sweep.Out;
    ASSERT_GT(backlog.size(), 900'000u);
    PortsFolder folder;
    folder.PinMissing(2, 9);
    const std::string capture = folder.RuntimeDir() + "/wire.bin";
    Live rtl({ZUV_RTL_SIM_BINARY, "--log", "--capture", capture}, folder.RuntimeDir());
    ASSERT_TRUE(rtl.ErrLine()) << rtl.Stderr();
    std::vector<std::string> logged;
    {
        PortClient panel(folder.Path() + "/COM1");
        panel.Write(backlog);
        // Read from the port once the capture holds it all.
        ASSERT_TRUE(WaitFor([&] { return FileSize(capture) == backlog.size(); })) << FileSize(capture);
        // The first load has gone through the design: it is at work on the backlog.
        logged.push_back(rtl.Line().value_or("(no line)"));
    }
    rtl.Signal(SIGTERM);
    while (const std::optional<std::string> l = rtl.Line())
        logged.push_back(*l);
    ASSERT_EQ(rtl.Wait(), 0) << rtl.Stderr();
    const std::optional<std::string> said = rtl.ErrLine();
    ASSERT_TRUE(said);
    unsigned long long notSimulated = 0, received = 0;
    ASSERT_EQ(std::sscanf(said->c_str(), "zuv-rtl-sim: %llu of the %llu received bytes were not simulated: the run ended first",
                          &notSimulated, &received), 2) << *said;
    EXPECT_EQ(received, backlog.size());
    EXPECT_GT(notSimulated, backlog.size() / 2) << *said;
    EXPECT_EQ(FileSize(capture), backlog.size());
    Lines decoded;
    {
        emu::EmulatorSession decode(&decoded);
        decode.Feed(ByteView(backlog).substr(0, backlog.size() - notSimulated));
        decode.Finish();
    }
    EXPECT_EQ(logged, decoded.lines);
}

// Too little memory or too few descriptors: over a range of limits each run either serves its
// port (and ends cleanly on SIGTERM) or gives up in one line with status 1; never an abort, and
// the ports folder holds only its pins afterwards.
TEST(RtlSimLimits, TooLittleMemoryOrTooFewDescriptorsLeaveNothingBehind)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's runtime reserves terabytes of address space and needs descriptors of its own.
    GTEST_SKIP() << "the limits would take what the sanitizer's runtime needs";
#endif
    for (const auto& [kind, limits] : std::vector<std::pair<std::string, std::vector<int>>>{
             {"-v", {20000, 60000, 100000, 140000, 180000, 220000}}, {"-n", {4, 5, 6, 7, 8, 9, 10, 12}}}) {
        int served = 0, refused = 0;
        for (const int limit : limits) {
            SCOPED_TRACE("ulimit " + kind + " " + std::to_string(limit));
            PortsFolder folder;
            folder.PinMissing(2, 9);
            TChildSetup setup = PrivateRuntimeSetup(
                {"/bin/sh", "-c", "ulimit " + kind + " " + std::to_string(limit) + " && exec \"$0\" --log", ZUV_RTL_SIM_BINARY},
                folder.RuntimeDir());
            setup.PipeStderr = true;
            setup.EndSignal = SIGKILL;
            ChildProcess rtl(setup);
            const std::optional<std::string> first = rtl.ReadErrLine(ChildProcess::Clock::now() + kHangGuard);
            const bool serving = first && first->find(" processor on COM1 ") != std::string::npos;
            if (serving)
                rtl.Signal(SIGTERM);
            const int status = ChildProcess::ExitCode(rtl.Wait(kHangGuard));
            const std::string err = first.value_or("") + "\n" + rtl.ReadErr();
            if (status == 127)
                continue; // the loader could not map the program itself: nothing of ours ran
            (serving ? served : refused)++;
            EXPECT_EQ(status, serving ? 0 : 1) << err;
            if (!serving) {
                EXPECT_EQ(err.rfind("zuv-rtl-sim: ", 0), 0u) << err;
            }
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_FALSE(Exists(folder.Path() + "/COM1")) << err;
            EXPECT_FALSE(Exists(folder.Path() + "/COM1.lock")) << err;
        }
        EXPECT_GT(served, 0) << kind;
        EXPECT_GT(refused, 0) << kind;
    }
}

// A capture FIFO nobody reads yet: the port is not offered before the capture is open, and a
// signal ends the wait.
TEST(RtlSimBlockedOutput, CaptureFifoWithoutReader)
{
    PortsFolder folder;
    folder.PinMissing(2, 9);
    const std::string fifo = folder.RuntimeDir() + "/wire.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Live rtl({ZUV_RTL_SIM_BINARY, "--capture", fifo}, folder.RuntimeDir());
    const auto first = rtl.ErrLine();
    EXPECT_EQ(first.value_or("(no line)"), "zuv-rtl-sim: waiting for a reader of the capture '" + fifo + "'");
    EXPECT_FALSE(Exists(folder.Path() + "/COM1"));
    rtl.Signal(SIGINT);
    EXPECT_EQ(rtl.Wait(), 0);
    EXPECT_EQ(rtl.Stderr(), "");
    EXPECT_FALSE(Exists(folder.Path() + "/COM1"));
}

// A capture FIFO whose reader opened it and stopped reading: the program goes on reading its
// port, a signal ends it soon, and the capture's loss is one line and status 1.
TEST(RtlSimBlockedOutput, CaptureFifoWithStoppedReader)
{
    PortsFolder folder;
    folder.PinMissing(2, 9);
    const std::string fifo = folder.RuntimeDir() + "/wire.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader.Valid());
    ASSERT_GT(::fcntl(reader.Get(), F_SETPIPE_SZ, 4096), 0);
    const int fifoSize = ::fcntl(reader.Get(), F_GETPIPE_SZ);
    Live rtl({ZUV_RTL_SIM_BINARY, "--capture", fifo}, folder.RuntimeDir());
    const auto first = rtl.ErrLine();
    ASSERT_TRUE(first && first->find("processor on COM1") != std::string::npos) << first.value_or("(no line)");
    const std::string link = folder.Path() + "/COM1";
    const ByteString wire = Loads(200); // twice what the FIFO holds
    {
        PortClient panel(link);
        // Idle, the program reads nothing; what it reads from here on is the stream (a pty's
        // writer cannot tell what its far end has read: its output queue reads as empty).
        const std::uint64_t readBefore = BytesReadBy(rtl.Pid());
        ASSERT_GT(readBefore, 0u);
        panel.Write(wire);
        const auto inFifo = [&] {
            int n = 0;
            return ::ioctl(reader.Get(), FIONREAD, &n) == 0 ? n : 0;
        };
        // The program has read the whole stream, twice what the FIFO holds, and has begun to
        // write it: the capture cannot be whole, whatever the signal finds.
        EXPECT_TRUE(WaitFor([&] { return BytesReadBy(rtl.Pid()) >= readBefore + wire.size() && inFifo() > 0; }));
    }
    rtl.Signal(SIGHUP);
    EXPECT_EQ(rtl.Wait(), 1);
    EXPECT_FALSE(Exists(link));
    const std::string err = rtl.Stderr();
    const std::string said = WithoutNotSimulated(err);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << err;
    EXPECT_EQ(said.rfind("zuv-rtl-sim: the capture '" + fifo + "' misses its last ", 0), 0u) << err;
    // What the FIFO holds is the stream's beginning, unchanged.
    std::string held(static_cast<std::size_t>(fifoSize), '\0');
    const ssize_t got = ::read(reader.Get(), held.data(), held.size());
    ASSERT_GT(got, 0);
    held.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(Hex(held), Hex(wire.substr(0, held.size())));
}

} // namespace
} // namespace zuv::test
