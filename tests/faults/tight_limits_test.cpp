// The emulator's programs under tight limits: too little memory (ulimit -v) or too few file
// descriptors (ulimit -n). Over a range of limits each run either works or gives up with one
// line on standard error and status 1; never an abort, and never a temporary output file, a
// COMn link or its lock left behind. Which limit fails where depends on the machine, so every
// limit of the range is run and the range must hold both outcomes.

#include "tests/support/child_process.h"
#include "tests/support/hand_wav.h"
#include "tests/support/le_bytes.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/shell_command.h"
#include "tests/support/xvfb_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zuv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kGuard = 20s;

std::set<std::string> Names(const fs::path& Dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir))
        names.insert(e.path().filename().string());
    return names;
}

int Lines(const std::string& Text)
{
    return static_cast<int>(std::count(Text.begin(), Text.end(), '\n'));
}

// Program under `ulimit Limit`, in the ports folder's runtime dir, its standard error on a pipe.
TChildSetup Limited(const std::string& Limit, const std::vector<std::string>& Argv, const PortsFolder& Folder,
                    std::vector<std::string> SetEnv = {})
{
    std::vector<std::string> sh = {"/bin/sh", "-c", "ulimit " + Limit + " && exec \"$@\"", "sh"};
    sh.insert(sh.end(), Argv.begin(), Argv.end());
    TChildSetup s = PrivateRuntimeSetup(sh, Folder.RuntimeDir());
    for (std::string& e : SetEnv)
        s.SetEnv.push_back(std::move(e));
    s.PipeStderr = true;
    s.EndSignal = SIGKILL;
    return s;
}

// What one live run under a limit did: served its port (then ended by SIGTERM, status 0) or
// gave up (status and standard error as they came).
struct LiveOutcome {
    bool served = false;
    int status = -1;
    std::string err;
};

LiveOutcome RunLive(const std::string& Limit, const std::vector<std::string>& Argv, const PortsFolder& Folder,
                    std::vector<std::string> SetEnv = {})
{
    ChildProcess child(Limited(Limit, Argv, Folder, std::move(SetEnv)));
    LiveOutcome out;
    const std::optional<std::string> first = child.ReadErrLine(ChildProcess::Clock::now() + kGuard);
    out.served = first && first->find(" processor on COM1 ") != std::string::npos;
    if (out.served)
        child.Signal(SIGTERM);
    out.status = ChildProcess::ExitCode(child.Wait(kGuard));
    out.err = (first ? *first + "\n" : std::string()) + child.ReadErr();
    return out;
}

// Every limit of Limits: served and ended cleanly, or one line and status 1; the ports folder
// holds only its pins afterwards. Both outcomes must occur.
void ExpectCleanOverTheRange(const std::string& Kind, const std::vector<int>& Limits, const std::vector<std::string>& Argv,
                             std::vector<std::string> SetEnv = {})
{
    int served = 0, refused = 0;
    for (const int limit : Limits) {
        SCOPED_TRACE("ulimit " + Kind + " " + std::to_string(limit));
        PortsFolder folder;
        folder.PinMissing(2, 9);
        const LiveOutcome r = RunLive(Kind + " " + std::to_string(limit), Argv, folder, SetEnv);
        if (r.status == 127)
            continue; // the loader could not map the program itself: nothing of ours ran
        if (r.served) {
            ++served;
            EXPECT_EQ(r.status, 0) << r.err;
        } else {
            ++refused;
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(Lines(r.err), 1) << r.err;
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.Path() + "/COM1"))) << "COM1 left behind: " << r.err;
        EXPECT_FALSE(fs::exists(folder.Path() + "/COM1.lock")) << r.err;
    }
    EXPECT_GT(served, 0);
    EXPECT_GT(refused, 0);
}

std::vector<int> Range(int From, int To, int Step = 1)
{
    std::vector<int> v;
    for (int i = From; i <= To; i += Step)
        v.push_back(i);
    return v;
}

// AddressSanitizer's runtime reserves terabytes of address space and needs descriptors of its
// own: under it these limits would test the runtime, not the programs.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

TEST(TightLimits, HeadlessEmulatorWithTooFewDescriptors)
{
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "the limits would take what the sanitizer's runtime needs";
    ExpectCleanOverTheRange("-n", Range(4, 14), {ZUV_EMULATOR_BINARY, "--headless", "--log"});
}

TEST(TightLimits, HeadlessEmulatorWithTooLittleMemory)
{
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "the limits would take what the sanitizer's runtime needs";
    ExpectCleanOverTheRange("-v", Range(20000, 200000, 20000), {ZUV_EMULATOR_BINARY, "--headless", "--log"});
}

// With the window the toolkit itself needs descriptors, at start and later: a fatal error of
// its own still leaves no entry behind, and ends the run with status 1.
TEST(TightLimits, EmulatorWindowWithTooFewDescriptors)
{
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "the limits would take what the sanitizer's runtime needs";
    if (!HaveProgram("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    const XvfbServer server("800x600x24");
    ASSERT_TRUE(server.Started());
    int served = 0, refused = 0;
    for (const int limit : Range(6, 24, 2)) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        PortsFolder folder;
        folder.PinMissing(2, 9);
        // On the X server, whatever platform the environment names (offscreen says a line of its own).
        const LiveOutcome r = RunLive("-n " + std::to_string(limit), {ZUV_EMULATOR_BINARY, "--log"}, folder,
                                      {server.Display(), "QT_QPA_PLATFORM=xcb"});
        (r.served ? served : refused)++;
        EXPECT_EQ(r.status, r.served ? 0 : 1) << r.err;
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.Path() + "/COM1"))) << r.err;
        EXPECT_FALSE(fs::exists(folder.Path() + "/COM1.lock")) << r.err;
    }
    EXPECT_GT(served, 0);
    EXPECT_GT(refused, 0);
}

// Render under a memory limit: the output, or one line, status 1 and nothing left in the folder
// (its temporary file removed), whether the memory runs out in the main thread or in a stage.
TEST(TightLimits, RenderWithTooLittleMemory)
{
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "the limits would take what the sanitizer's runtime needs";
    std::string pattern = (fs::temp_directory_path() / "zuv-limits-render-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    std::string wav = Wav16Header(200000, 2);
    for (std::uint32_t i = 0; i < 400000; ++i)
        Put16(wav, (i * 977u) & 0xFFFF);
    std::ofstream(dir / "in.wav", std::ios::binary) << wav;
    PortsFolder folder;
    int rendered = 0, refused = 0;
    for (const int limit : Range(20000, 160000, 10000)) {
        for (const char* out : {"out.wav", "out.flac"}) {
            SCOPED_TRACE("ulimit -v " + std::to_string(limit) + ", " + out);
            ChildProcess child(Limited("-v " + std::to_string(limit),
                                       {ZUV_EMULATOR_BINARY, "render", "--coeffs", "16777216,0,0,0,0", (dir / "in.wav").string(),
                                        (dir / out).string()},
                                       folder));
            const int status = ChildProcess::ExitCode(child.Wait(kGuard));
            const std::string err = child.ReadErr();
            if (status == 127)
                continue; // the loader could not map the program itself: nothing of ours ran
            if (status == 0) {
                ++rendered;
                EXPECT_EQ(Names(dir), (std::set<std::string>{"in.wav", out}));
                fs::remove(dir / out);
            } else {
                ++refused;
                EXPECT_EQ(status, 1) << err;
                EXPECT_EQ(Lines(err), 1) << err;
                EXPECT_EQ(err.rfind("zuv-emulator: ", 0), 0u) << err;
                EXPECT_EQ(Names(dir), std::set<std::string>{"in.wav"}) << err;
            }
        }
    }
    fs::remove_all(dir);
    EXPECT_GT(rendered, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
} // namespace zuv::test
