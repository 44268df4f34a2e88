// zuv-emulator render at the edges of file work: interrupted by a signal, replacing a file
// whose mode was set by hand, reading standard input and FIFOs, writing standard output, and
// standard output that fails (a full device, a pipe closed by its reader).

#include "tests/support/child_process.h"
#include "tests/support/hand_wav.h"
#include "tests/support/le_bytes.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zuv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TBytes = std::string;

// The filter that passes its input unchanged: a 16-bit sample v comes out as v * 256.
const std::string kUnity = "16777216,0,0,0,0";

std::uint32_t Get32(const TBytes& b, std::size_t at)
{
    auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + i))); };
    return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}

std::int16_t SampleAt(std::uint32_t i) { return static_cast<std::int16_t>((i * 977u) & 0xFFFF); }

TBytes Samples16(std::uint32_t From, std::uint32_t To)
{
    TBytes b;
    for (std::uint32_t i = From; i < To; ++i)
        Put16(b, static_cast<std::uint16_t>(SampleAt(i)));
    return b;
}

TBytes Wav16(std::uint32_t Frames) { return Wav16Header(Frames) + Samples16(0, Frames); }

// What the unity filter makes of Wav16(Frames): the 24-bit samples, with the pad byte.
TBytes UnityData(std::uint32_t Frames)
{
    TBytes b;
    for (std::uint32_t i = 0; i < Frames; ++i) {
        const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(SampleAt(i)) * 256);
        b.push_back(static_cast<char>(v & 0xFF));
        b.push_back(static_cast<char>((v >> 8) & 0xFF));
        b.push_back(static_cast<char>((v >> 16) & 0xFF));
    }
    if (b.size() & 1)
        b.push_back('\0');
    return b;
}

class Folder {
public:
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "zuv-fault-render-files-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            FPath = pattern;
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(FPath, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string File(const std::string& Name) const { return FPath + "/" + Name; }
    void Write(const std::string& Name, const TBytes& Content) const
    {
        std::ofstream(File(Name), std::ios::binary) << Content;
    }
    TBytes Read(const std::string& Name) const
    {
        std::ifstream in(File(Name), std::ios::binary);
        return TBytes(std::istreambuf_iterator<char>(in), {});
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(FPath))
            names.insert(e.path().filename().string());
        return names;
    }
    // The size of the hidden temporary output, or -1 while there is none.
    long long PartSize() const
    {
        for (const auto& e : fs::directory_iterator(FPath)) {
            const std::string n = e.path().filename().string();
            if (n.size() > 5 && n[0] == '.' && n.ends_with(".part"))
                return static_cast<long long>(e.file_size());
        }
        return -1;
    }

private:
    std::string FPath;
};

// "render --coeffs <unity> IN OUT" as a shell command line, the program quoted.
std::string RenderLine(const std::string& In, const std::string& Out)
{
    return std::string("'") + ZUV_EMULATOR_BINARY + "' render --coeffs " + kUnity + " " + In + " " + Out;
}

TToolResult Shell(const std::string& Line) { return RunTool("/bin/sh", {"-c", Line}); }

int OneLineCount(const std::string& Err) { return static_cast<int>(std::count(Err.begin(), Err.end(), '\n')); }

// ---- interrupted ----------------------------------------------------------------------------

struct SignalCase {
    const char* Name;
    int Signal;
    int Status;
};

class RenderInterrupted : public testing::TestWithParam<SignalCase> {};

TEST_P(RenderInterrupted, RemovesItsTemporaryFileKeepsTheOldOutputAndExitsWith128PlusTheSignal)
{
    const SignalCase& c = GetParam();
    Folder dir;
    ASSERT_EQ(::mkfifo(dir.File("in.wav").c_str(), 0600), 0);
    dir.Write("out.wav", "the earlier output");
    // Opened for reading and writing, so neither side waits for the other to open.
    const int fifo = ::open(dir.File("in.wav").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    TChildSetup setup;
    setup.Argv = {ZUV_EMULATOR_BINARY, "render", "--coeffs", kUnity, dir.File("in.wav"), dir.File("out.wav")};
    setup.PipeStderr = true;
    ChildProcess render(std::move(setup));
    ASSERT_TRUE(render.Started());

    // The header promises far more frames than are sent: the samples go in a stretch at a
    // time until render has written some of its output, so it is caught in the middle.
    constexpr std::uint32_t kFrames = 4000000;
    constexpr std::uint32_t kStretch = 16384;
    const TBytes header = Wav16Header(kFrames);
    ASSERT_EQ(::write(fifo, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (std::uint32_t at = 0; dir.PartSize() <= 44 && at + kStretch < kFrames && std::chrono::steady_clock::now() < deadline;
         at += kStretch) {
        const TBytes more = Samples16(at, at + kStretch);
        ASSERT_EQ(::write(fifo, more.data(), more.size()), static_cast<ssize_t>(more.size()));
        for (int i = 0; i < 5 && dir.PartSize() <= 44; ++i)
            std::this_thread::sleep_for(1ms);
    }
    ASSERT_GT(dir.PartSize(), 44) << "no temporary output grew";

    render.Signal(c.Signal);
    const int status = render.Wait(10s);
    ::close(fifo);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), c.Status);
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"in.wav", "out.wav"})) << "the temporary output stayed";
    EXPECT_EQ(dir.Read("out.wav"), "the earlier output");
}

INSTANTIATE_TEST_SUITE_P(Signals, RenderInterrupted,
                         testing::Values(SignalCase{"SIGINT", SIGINT, 130}, SignalCase{"SIGTERM", SIGTERM, 143},
                                         SignalCase{"SIGHUP", SIGHUP, 129}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- replacing a file -----------------------------------------------------------------------

class RenderReplacing : public testing::TestWithParam<mode_t> {};

TEST_P(RenderReplacing, KeepsThePermissionBitsOfTheFileItReplaces)
{
    const mode_t mode = GetParam();
    Folder dir;
    dir.Write("in.wav", Wav16(1000));
    dir.Write("out.wav", "old");
    ASSERT_EQ(::chmod(dir.File("out.wav").c_str(), mode), 0);
    const TToolResult r = Shell(RenderLine(dir.File("in.wav"), dir.File("out.wav")));
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("out.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(dir.Read("out.wav").substr(44), UnityData(1000));
}

TEST(RenderReplacingOwned, KeepsTheOwnerAndGroupOfTheFileItReplacesWhereItMaySetThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a privileged user may give a file away";
    Folder dir;
    dir.Write("in.wav", Wav16(100));
    dir.Write("out.wav", "old");
    ASSERT_EQ(::chown(dir.File("out.wav").c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(dir.File("out.wav").c_str(), 0640), 0);
    const TToolResult r = Shell(RenderLine(dir.File("in.wav"), dir.File("out.wav")));
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("out.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 0640u); // the change of owner did not clear the mode
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderReplacing, testing::Values(0600, 0640, 0604, 0755),
                         [](const auto& Info) { return "Mode" + std::to_string(Info.param); });

// ---- standard input, FIFOs, standard output -------------------------------------------------

TEST(RenderStreams, StandardInputFromAPipeToAFile)
{
    Folder dir;
    dir.Write("in.wav", Wav16(100001));
    const TToolResult r = Shell("cat '" + dir.File("in.wav") + "' | " + RenderLine("-", dir.File("out.wav")));
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    const TBytes out = dir.Read("out.wav");
    ASSERT_GE(out.size(), 44u);
    // The length was not known up front; the header got the true sizes at the end.
    const TBytes data = UnityData(100001);
    EXPECT_EQ(Get32(out, 4), 36 + data.size());
    EXPECT_EQ(Get32(out, 40), 3u * 100001u);
    EXPECT_TRUE(out.substr(44) == data);
}

TEST(RenderStreams, StandardInputAndOutputThroughPipesKeepTheStreamingHeader)
{
    Folder dir;
    dir.Write("in.wav", Wav16(5000));
    const TToolResult r =
        Shell("cat '" + dir.File("in.wav") + "' | " + RenderLine("-", "-") + " | cat > '" + dir.File("out.wav") + "'");
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    const TBytes out = dir.Read("out.wav");
    ASSERT_GE(out.size(), 44u);
    EXPECT_EQ(Get32(out, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Get32(out, 40), 0xFFFFFFFFu - 36);
    EXPECT_TRUE(out.substr(44) == UnityData(5000));
}

TEST(RenderStreams, StandardOutputThatIsAFileGetsTheExactHeader)
{
    Folder dir;
    dir.Write("in.wav", Wav16(777));
    const TToolResult r = Shell(RenderLine(dir.File("in.wav"), "-") + " > '" + dir.File("out.wav") + "'");
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    const TBytes out = dir.Read("out.wav");
    ASSERT_GE(out.size(), 44u);
    EXPECT_EQ(Get32(out, 40), 3u * 777u);
    EXPECT_TRUE(out.substr(44) == UnityData(777));
}

TEST(RenderStreams, AFifoWithoutAWriterIsWaitedForLikeAnyReaderWaits)
{
    Folder dir;
    ASSERT_EQ(::mkfifo(dir.File("in.wav").c_str(), 0600), 0);
    TChildSetup setup;
    setup.Argv = {ZUV_EMULATOR_BINARY, "render", "--coeffs", kUnity, dir.File("in.wav"), dir.File("out.wav")};
    setup.PipeStderr = true;
    ChildProcess render(std::move(setup));
    ASSERT_TRUE(render.Started());
    // The writer comes later; opening the write end waits for render's read end, so render
    // is then known to be waiting in its open, not to have given up.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(render.Running()) << render.ReadErr();
    const int fifo = ::open(dir.File("in.wav").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const TBytes wav = Wav16(3001);
    ASSERT_EQ(::write(fifo, wav.data(), wav.size()), static_cast<ssize_t>(wav.size()));
    ::close(fifo);
    const int status = render.Wait(20s);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << render.ReadErr();
    EXPECT_TRUE(dir.Read("out.wav").substr(44) == UnityData(3001));
}

// ---- a file that cannot grow -------------------------------------------------------------------

// Past the file size limit (a full disk fails the same way, with its own reason): one line that
// names the system's reason, status 1, no output and no temporary file, in WAV as in FLAC, where
// libsndfile's own word would blame the initialisation of a FLAC decoder.
TEST(RenderFiles, AFileThatCannotGrowIsTheSystemsReasonStatus1AndNoTemporary)
{
    // No byte at all (the first write fails), or 4 KiB (a later one); the limit is the render's
    // alone, its standard error goes through a pipe.
    for (const char* blocks : {"0", "8"}) {
        for (const char* out : {"out.wav", "out.flac"}) {
            SCOPED_TRACE(std::string(out) + " within " + blocks + " blocks");
            Folder dir;
            dir.Write("in.wav", Wav16(100000));
            const TToolResult r = Shell("{ (ulimit -f " + std::string(blocks) + "; exec " +
                                        RenderLine(dir.File("in.wav"), dir.File(out)) + ") 2>&1; echo $? > '" +
                                        dir.File("status") + "'; } | cat");
            EXPECT_EQ(dir.Read("status"), "1\n");
            EXPECT_EQ(r.Out, "zuv-emulator: " + dir.File(out) + ": write error: " + std::strerror(EFBIG) + "\n");
            EXPECT_EQ(dir.Names(), (std::set<std::string>{"in.wav", "status"}));
        }
    }
}

// ---- standard output that fails ---------------------------------------------------------------

TEST(RenderStreams, AFullStandardOutputIsOneLineAndStatus1)
{
    Folder dir;
    dir.Write("in.wav", Wav16(100000));
    const TToolResult r = Shell(RenderLine(dir.File("in.wav"), "-") + " > /dev/full");
    EXPECT_EQ(r.ExitStatus, 1);
    EXPECT_EQ(OneLineCount(r.Err), 1) << r.Err;
    EXPECT_NE(r.Err.find("standard output"), std::string::npos) << r.Err;
}

TEST(RenderStreams, AStandardOutputPipeClosedByItsReaderIsOneLineAndStatus1)
{
    Folder dir;
    dir.Write("in.wav", Wav16(2000000)); // far more than a pipe holds
    // The shell reports render's own status; the reader takes one byte and goes.
    const TToolResult r = Shell("{ " + RenderLine(dir.File("in.wav"), "-") + "; echo $? > '" + dir.File("status") +
                                "'; } | head -c 1 > /dev/null");
    EXPECT_EQ(dir.Read("status"), "1\n");
    EXPECT_EQ(OneLineCount(r.Err), 1) << r.Err;
    EXPECT_NE(r.Err.find("standard output"), std::string::npos) << r.Err;
}

} // namespace
} // namespace zuv::test
