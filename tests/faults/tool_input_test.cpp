// Bad input to the command-line tools, beyond what their own suites cover: zuv-emulator render
// with unparsable coefficients and damaged audio files (one line, status 2, no output file or
// temporary left behind), zuv-filter-demo given arguments it does not take (it starts as
// without them; it does not crash), and zuv-filter-demo with no display or a platform that
// cannot start (one line, status 1).

#include "common/byte_string.h"
#include "tests/support/child_process.h"
#include "tests/support/hand_wav.h"
#include "tests/support/le_bytes.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/shell_command.h"
#include "tests/support/tool_run.h"
#include "tests/support/wire_bytes.h"
#include "tests/support/xvfb_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace zuv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- zuv-emulator render --------------------------------------------------------------------

using TBytes = std::string;

// A 16-bit PCM mono WAV at 48 kHz of Frames samples; Channels as given (1 is right).
TBytes Wav16(std::uint32_t Frames, std::uint16_t Channels = 1)
{
    TBytes b = Wav16Header(Frames, Channels);
    for (std::uint32_t i = 0; i < Frames; ++i)
        Put16(b, (i * 977u) & 0xFFFF);
    return b;
}

TBytes WithHead(TBytes Wav, const char* Head)
{
    Wav.replace(0, 4, Head);
    return Wav;
}

const std::string kDefaultCoeffs = "184962,369924,184962,30676321,-14638953";

struct TRenderCase {
    const char* Name;
    std::string Coeffs;
    TBytes Input;
};

void PrintTo(const TRenderCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class RenderBadInput : public ::testing::TestWithParam<TRenderCase> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "zuv-fault-render-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }
    fs::path dir;
};

TEST_P(RenderBadInput, OneLineStatus2AndNoOutput)
{
    const TRenderCase& c = GetParam();
    std::ofstream((dir / "in.wav").string(), std::ios::binary) << c.Input;
    const TToolResult r = RunTool(ZUV_EMULATOR_BINARY, {"render", "--coeffs", c.Coeffs, (dir / "in.wav").string(), (dir / "out.wav").string()});
    EXPECT_EQ(r.ExitStatus, 2);
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_EQ(r.Err.rfind("zuv-emulator: ", 0), 0u) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(Names(), std::set<std::string>{"in.wav"}) << "an output or a temporary was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RenderBadInput,
    ::testing::Values(TRenderCase{"CoeffNotANumber", "1,2,x,4,5", Wav16(100)},
                      TRenderCase{"SixCoeffs", "1,2,3,4,5,6", Wav16(100)},
                      TRenderCase{"TrailingComma", "1,2,3,4,5,", Wav16(100)},
                      TRenderCase{"EmptyCoeffs", "", Wav16(100)},
                      TRenderCase{"DecimalCoeff", "1.5,2,3,4,5", Wav16(100)},
                      TRenderCase{"TruncatedData", kDefaultCoeffs, Wav16(1000).substr(0, 44 + 999)},
                      TRenderCase{"TruncatedMidSample", kDefaultCoeffs, Wav16(1000).substr(0, 44 + 1001)},
                      TRenderCase{"HeaderCutShort", kDefaultCoeffs, Wav16(100).substr(0, 24)},
                      TRenderCase{"NotRiff", kDefaultCoeffs, WithHead(Wav16(100), "RIFX")},
                      TRenderCase{"NoChannels", kDefaultCoeffs, Wav16(100, 0)},
                      TRenderCase{"EmptyFile", kDefaultCoeffs, TBytes()}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A file cut short in any container whose reader reads as far as the file goes (libsndfile
// returns fewer frames than the header declares, without an error) is refused as a truncated
// WAV is: one line, status 2, no output. The whole files come from sox and render.
class RenderTruncated : public RenderBadInput {};

TEST_F(RenderTruncated, EveryContainerCutShortIsRefusedAsTruncated)
{
    if (!HaveProgram("sox"))
        GTEST_SKIP() << "sox is not installed";
    for (const char* kind : {"aiff", "au", "w64", "voc"}) {
        SCOPED_TRACE(kind);
        const std::string whole = (dir / (std::string("whole.") + kind)).string();
        const TToolResult made = RunTool("sox", {"-n", "-r", "48000", "-c", "1", "-b", "16", whole, "synth", "0.1", "sine", "440"});
        ASSERT_EQ(made.ExitStatus, 0) << made.Err;
        const std::string out = (dir / "out.wav").string();
        EXPECT_EQ(RunTool(ZUV_EMULATOR_BINARY, {"render", "--coeffs", kDefaultCoeffs, whole, out}).ExitStatus, 0);
        fs::remove(out);
        const std::string cut = (dir / (std::string("cut.") + kind)).string();
        fs::copy_file(whole, cut);
        fs::resize_file(cut, fs::file_size(whole) / 2);
        const TToolResult r = RunTool(ZUV_EMULATOR_BINARY, {"render", "--coeffs", kDefaultCoeffs, cut, out});
        EXPECT_EQ(r.ExitStatus, 2);
        EXPECT_EQ(r.Err, "zuv-emulator: " + cut + ": truncated (the data ends before its header says)\n");
        EXPECT_FALSE(fs::exists(out));
        fs::remove(whole);
        fs::remove(cut);
    }
    EXPECT_TRUE(Names().empty());
}

// A file name with control characters in it is shown with them as '?', so that the message
// stays one line and nothing in it reaches the terminal as a control sequence.
TEST_F(RenderBadInput, AFileNameWithControlCharactersIsShownOnOneLine)
{
    std::ofstream((dir / "in.wav").string(), std::ios::binary) << Wav16(100);
    const std::string in = (dir / "gone\nin\x1b[2J.wav").string();
    const std::string out = (dir / "no\tdir" / "out.wav").string();
    const std::string shownDir = dir.string();
    struct {
        std::string in, out, err;
    } cases[] = {
        {in, (dir / "out.wav").string(), "zuv-emulator: " + shownDir + "/gone?in?[2J.wav: cannot open: " + std::strerror(ENOENT) + "\n"},
        {(dir / "in.wav").string(), out, "zuv-emulator: " + shownDir + "/no?dir/out.wav: cannot create output: " + std::strerror(ENOENT) + "\n"},
    };
    for (const auto& c : cases) {
        const TToolResult r = RunTool(ZUV_EMULATOR_BINARY, {"render", "--coeffs", kDefaultCoeffs, c.in, c.out});
        EXPECT_EQ(r.ExitStatus, 2);
        EXPECT_EQ(r.Err, c.err);
    }
    EXPECT_EQ(Names(), std::set<std::string>{"in.wav"});
}

// ---- zuv-filter-demo with arguments ---------------------------------------------------------

class PanelArguments : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(PanelArguments, StartsAsWithoutThem)
{
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!HaveProgram(tool))
            GTEST_SKIP() << tool << " is not installed";
    const XvfbServer server("800x600x24");
    ASSERT_TRUE(server.Started());
    ASSERT_FALSE(server.Number().empty()) << "Xvfb gave no display";
    const std::string display = server.Display();

    PortsFolder folder;
    Pty com1;
    folder.Pin(1, com1.SlavePath());
    folder.PinMissing(2, 9);
    std::vector<std::string> argv = {ZUV_PANEL_BINARY};
    for (const std::string& a : GetParam())
        argv.push_back(a);
    TChildSetup setup;
    setup.Argv = argv;
    setup.SetEnv = {display, "XDG_RUNTIME_DIR=" + folder.RuntimeDir(), "QT_QPA_PLATFORM=xcb", "LC_ALL=C.UTF-8"};
    setup.EndSignal = SIGKILL;
    ChildProcess panel(std::move(setup));
    ASSERT_TRUE(panel.Started());
    // COM1 is preset: Tab reaches OK, Enter presses it.
    ASSERT_TRUE(ShellOutput("export " + display + "; id=$(timeout 30 xdotool search --sync --onlyvisible --name '^Select COM Port$' | head -1)"
                            " && [ -n \"$id\" ] && xdotool windowfocus --sync \"$id\" key --delay 50 Tab Return")
                    .has_value())
        << "no port dialog";

    // The whole start-up reaches COM1, ending with the fourth load of the default low pass.
    const ByteString startUp = com1.Read(1358, 15s);
    ASSERT_EQ(startUp.size(), 1358u) << Hex(startUp);
    EXPECT_EQ(Hex(startUp.substr(1358 - 40)), Hex(DefaultLowPassWire()));
    EXPECT_TRUE(panel.Running());
    const int status = panel.Terminate(SIGTERM, 10s);
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) || WIFEXITED(status)) << "wait status " << status;
}

INSTANTIATE_TEST_SUITE_P(Forms, PanelArguments,
                         ::testing::Values(std::vector<std::string>{"--bogus"}, std::vector<std::string>{"lp", "80", "0.2"},
                                           std::vector<std::string>{"-style", "no-such-style"}),
                         [](const auto& Info) { return "Form" + std::to_string(Info.index); });

// ---- zuv-filter-demo with no display -------------------------------------------------------

struct TNoDisplayCase {
    const char* Name;
    std::vector<std::string> Env;  // given to env(1) before the panel: "-u NAME" or NAME=VALUE
    std::vector<std::string> Args; // the panel's own arguments
};

class PanelNoDisplay : public ::testing::TestWithParam<TNoDisplayCase> {};

// One line on standard error and exit status 1: no abort, so no core and no stack of messages.
TEST_P(PanelNoDisplay, OneLineAndStatus1)
{
    PortsFolder folder;
    folder.PinMissing(1, 9);
    std::vector<std::string> args = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                     "XDG_RUNTIME_DIR=" + folder.RuntimeDir()};
    args.insert(args.end(), GetParam().Env.begin(), GetParam().Env.end());
    args.push_back(ZUV_PANEL_BINARY);
    args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
    const TToolResult r = RunTool("/usr/bin/env", args);
    EXPECT_EQ(r.ExitStatus, 1) << r.Err;
    EXPECT_EQ(r.Err, "zuv-filter-demo: cannot open the display; start it inside a desktop session\n");
    EXPECT_EQ(r.Out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PanelNoDisplay,
    ::testing::Values(TNoDisplayCase{"NothingNamed", {}, {}},
                      TNoDisplayCase{"EmptyDisplay", {"DISPLAY="}, {}},
                      TNoDisplayCase{"DisplayWithNoServer", {"DISPLAY=:9999"}, {}},
                      TNoDisplayCase{"BogusPlatformVariable", {"QT_QPA_PLATFORM=nosuch"}, {}},
                      TNoDisplayCase{"BogusPlatformArgument", {}, {"-platform", "nosuch"}},
                      TNoDisplayCase{"XcbArgumentWithNoDisplay", {}, {"-platform", "xcb"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace zuv::test
