// The real zuv-emulator binary, run with a private XDG_RUNTIME_DIR: its virtual port, its log
// lines, its clean-up, and its command line.

#include "serial/port_map.h"
#include "tests/support/wire_bytes.h"
#include "tests/support/child_process.h"
#include "tests/support/piped_program.h"
#include "tests/support/port_client.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zuv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An upper limit on waiting, not a delay: it is handed to PipedProgram for each run and bounds the
// polling loops below, which end as soon as their condition holds. Raising it costs time only in a
// run that hangs.
constexpr auto kHangGuard = 10s;

// One run of zuv-emulator with stdout and stderr on pipes.
class Emulator : public PipedProgram {
public:
    // Runs the built zuv-emulator with Args, or with WithProgram false the program Args[0].
    Emulator(const std::vector<std::string>& Args, const std::string& RuntimeDir, bool WithProgram = true)
        : PipedProgram(Argv(Args, WithProgram), RuntimeDir, kHangGuard)
    {
    }

private:
    // Static because it builds the argument of the base class, before any part of the Emulator
    // exists. {"--headless"} becomes {ZUV_EMULATOR_BINARY, "--headless"}; with WithProgram false
    // the list is passed on unchanged, so Args[0] must then be a program, such as the installed
    // copy in EmulatorInstalled.
    static std::vector<std::string> Argv(const std::vector<std::string>& Args, bool WithProgram)
    {
        std::vector<std::string> argv;
        if (WithProgram)
            argv.push_back(ZUV_EMULATOR_BINARY);
        argv.insert(argv.end(), Args.begin(), Args.end());
        return argv;
    }
};

// Asks about the name itself and not what it leads to. A port entry is a symlink to a terminal
// that goes away with its emulator, so stat() would call a left-over COM3 missing, while the tests
// for stale entries and for clean-up need to see it.
bool Exists(const std::string& Path)
{
    struct stat st {};
    return ::lstat(Path.c_str(), &st) == 0;
}

// "zuv-emulator: processor on COM1 (/dev/pts/7)" -> number and terminal.
bool ParsePortLine(const std::string& Line, int& Number, std::string& Pts)
{
    const std::string head = "zuv-emulator: processor on COM";
    if (Line.rfind(head, 0) != 0)
        return false;
    // The search starts behind the head, so that what lies between is exactly the number. Line
    // cannot be empty here, since it begins with the head, which makes the back() below valid.
    const auto open = Line.find(" (", head.size());
    if (open == std::string::npos || Line.back() != ')')
        return false;
    Number = std::stoi(Line.substr(head.size(), open - head.size()));
    // The 3 is the " (" before the terminal and the ")" after it. In the line above the head has
    // 30 characters, so open is 31 and the size 44: the name starts at 33 and has 44 - 31 - 3 = 10
    // characters, "/dev/pts/7".
    Pts = Line.substr(open + 2, Line.size() - open - 3);
    return true;
}

// The parameter is the number of the signal that ends the run.
class EmulatorEnds : public testing::TestWithParam<int> {};

TEST_P(EmulatorEnds, LogsUnitsAcrossReopensAndCleansUpOnSignal)
{
    PortsFolder folder;
    Emulator emu({"--headless", "--log"}, folder.RuntimeDir());
    // The line naming the port is also the sign that the port is up. Each test that opens the link
    // waits for it first; opening COM1 right after the start would race with the emulator creating
    // it.
    const auto first = emu.ErrLine();
    ASSERT_TRUE(first) << emu.Stderr();
    int number = 0;
    std::string pts;
    ASSERT_TRUE(ParsePortLine(*first, number, pts)) << *first;
    EXPECT_EQ(number, 1);
    const std::string link = folder.Path() + "/COM1";
    // canonical() follows the link, so this ties the name in the ports folder to the terminal that
    // the emulator says it serves.
    EXPECT_EQ(fs::canonical(link).string(), pts);
    EXPECT_TRUE(Exists(link + ".lock"));

    {
        PortClient panel(link);
        // One frame handed over in pieces, as a block write is.
        panel.Write(HexBytes("1B 00 F1 00 20 20"));
        // Still inside the first frame: no 1B 01 has come yet, so the emulator has to keep the
        // earlier bytes and join these to them.
        panel.Write(HexBytes("00 05 00 00"));
        // The first 1B 01 ends the frame begun two writes earlier; a complete second frame follows
        // in the same write. Units are thus found by their 1B marks, not by how the bytes were
        // split between writes.
        panel.Write(HexBytes("1B 01 1B 00 F1 02 00 01 1B 01"));
        // The last four bytes, 00 05 00 00, are one word with its low byte first, hence 00000500
        // in the line.
        EXPECT_EQ(emu.Line(), "frame F1 00 20 20 00 05 00 00 => write 2020 x1: 00000500; slot 0 = 0 0 0 0 0");
        EXPECT_EQ(emu.Line(), "frame F1 02 00 01 => mute on");
    }
    {
        PortClient panel(link); // the panel closed the port and opened it again
        // 1B 42 opens nothing the emulator knows. It must cost one malformed line and no more: the
        // frame directly behind it still has to be decoded.
        panel.Write(HexBytes("1B 42 1B 00 F1 02 00 00 1B 01"));
        EXPECT_EQ(emu.Line(), "malformed unknown-kind 42");
        EXPECT_EQ(emu.Line(), "frame F1 02 00 00 => mute off");
    }
    // All three signals must lead to an orderly end: status 0 rather than death by the signal,
    // with both the link and its lock file removed.
    emu.Signal(GetParam());
    EXPECT_EQ(emu.Wait(), 0);
    EXPECT_FALSE(Exists(link));
    EXPECT_FALSE(Exists(link + ".lock"));
}

// gtest accepts only letters, digits and underscores in these names, so the signal's description
// is cut to four characters and its number appended: "Terminated" and 15 give "Term15".
INSTANTIATE_TEST_SUITE_P(Signals, EmulatorEnds, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& i) { return std::string(strsignal(i.param)).substr(0, 4) + std::to_string(i.param); });

// A client that dies in exclusive mode (flock and TIOCEXCL, never cleared) must not lock the
// next one out: once its flock is gone the emulator clears the mode.
TEST(EmulatorPort, ExclusiveModeOfADeadClientIsCleared)
{
    PortsFolder folder;
    Emulator emu({"--headless", "--log"}, folder.RuntimeDir());
    ASSERT_TRUE(emu.ErrLine()) << emu.Stderr();
    const std::string link = folder.Path() + "/COM1";
    {
        // O_NOCTTY keeps the emulator's terminal from becoming the controlling terminal of the
        // test process.
        const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // LOCK_NB makes a lock held by somebody else a failure here instead of a wait without end.
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ASSERT_EQ(::ioctl(fd, TIOCEXCL), 0);
        ::close(fd); // dies: the flock goes with the descriptor, the exclusive mode stays
    }
    // The emulator clears the mode in its own time, so the state is polled up to the deadline
    // instead of being checked once.
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    // Starts as 1 so that an open that fails counts as "still exclusive" and the loop goes on.
    int exclusive = 1;
    while (exclusive && std::chrono::steady_clock::now() < deadline) {
        const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            // A successful open alone proves nothing: the kernel lets a privileged process open a
            // terminal in exclusive mode. Asking for the mode gives the same answer whether or not
            // the tests run as root.
            ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
            ::close(fd);
        }
        if (exclusive)
            ::usleep(20000);
    }
    EXPECT_EQ(exclusive, 0);
    // The mode being clear is half of it; a new client must also be able to open the port and be
    // heard.
    PortClient panel(link);
    panel.Write(HexBytes("1B 00 F1 02 00 01 1B 01"));
    EXPECT_EQ(emu.Line(), "frame F1 02 00 01 => mute on");
    emu.Signal(SIGTERM);
    EXPECT_EQ(emu.Wait(), 0);
}

// COM1 is taken by a link without a lock file, so the first free number is 2. The pin must survive
// both the start and the clean-up of the emulator.
TEST(EmulatorPort, TakesTheLowestFreeNumberAndLeavesPinsAlone)
{
    PortsFolder folder;
    folder.Pin(1, "/dev/null"); // the user's own pin: no lock file
    Emulator emu({"--headless"}, folder.RuntimeDir());
    const auto line = emu.ErrLine();
    ASSERT_TRUE(line) << emu.Stderr();
    int number = 0;
    std::string pts;
    ASSERT_TRUE(ParsePortLine(*line, number, pts)) << *line;
    EXPECT_EQ(number, 2);
    emu.Signal(SIGTERM);
    EXPECT_EQ(emu.Wait(), 0);
    // read_symlink() reads the link's own text without following it, so a pin that had been
    // replaced or redirected would show here.
    EXPECT_EQ(fs::read_symlink(folder.Path() + "/COM1").string(), "/dev/null");
    EXPECT_FALSE(Exists(folder.Path() + "/COM2"));
}

TEST(EmulatorPort, KilledEmulatorLeavesAStaleEntryThatTheNextOneTakesOver)
{
    PortsFolder folder;
    // Looks at the test's folder alone: the list of hardware ports is empty, so that serial ports
    // of the machine cannot change the result. The first function holds a reference to folder,
    // which therefore has to outlive source.
    const PortSource source{[&] { return std::optional<std::string>(folder.Path()); }, [] { return std::vector<HardwarePort>{}; }};
    std::string firstPts;
    {
        Emulator emu({"--headless", "--port", "3"}, folder.RuntimeDir());
        const auto line = emu.ErrLine();
        ASSERT_TRUE(line) << emu.Stderr();
        int number = 0;
        ASSERT_TRUE(ParsePortLine(*line, number, firstPts)) << *line;
        EXPECT_EQ(number, 3);
        // The state is asked for while the owner runs, as the counterpart to StaleLink further
        // down: the same entry, differing in whether its lock is held.
        const auto live = FindComPort(source, 3);
        ASSERT_TRUE(live);
        EXPECT_EQ(live->state, PortState::Ok);

        // A second emulator cannot have the same number while the first holds it.
        Emulator second({"--headless", "--port", "3"}, folder.RuntimeDir());
        // Status 1 is for a run that was asked for correctly but cannot have its port; wrong
        // arguments end with 2, as EmulatorBadArguments checks.
        EXPECT_EQ(second.Wait(), 1);
        const std::string err = second.Stderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

        // SIGKILL cannot be caught, so the emulator gets no chance to remove its link and lock
        // file. That is how the stale entry is made.
        emu.Signal(SIGKILL);
        // Wait() gives a death by signal as a shell does, 128 plus the signal: 128 + 9 = 137.
        EXPECT_EQ(emu.Wait(), 128 + SIGKILL);
    }
    // The entry outlived its owner, but nobody holds its lock: the mapping will not open it.
    ASSERT_TRUE(Exists(folder.Path() + "/COM3"));
    ASSERT_TRUE(Exists(folder.Path() + "/COM3.lock"));
    // The link and the lock file are both still there; what makes the entry stale is that the lock
    // on the file ended with the process.
    const auto stale = FindComPort(source, 3);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->state, PortState::StaleLink);

    // The next emulator looks for the lowest free number and reclaims the stale one... only
    // when it is the lowest: pin 1 and 2 so that 3 is the first candidate.
    folder.Pin(1, "/dev/null");
    // With 1 and 2 pinned, 3 is the lowest number left, and getting it requires taking over the
    // stale entry. Without the pins the run would settle on COM1 and not touch COM3.
    folder.Pin(2, "/dev/null");
    Emulator next({"--headless"}, folder.RuntimeDir());
    const auto line = next.ErrLine();
    ASSERT_TRUE(line) << next.Stderr();
    int number = 0;
    std::string pts;
    ASSERT_TRUE(ParsePortLine(*line, number, pts)) << *line;
    EXPECT_EQ(number, 3);
    // The link must have been made anew for this run's terminal, not just left in place with its
    // old target.
    EXPECT_EQ(fs::canonical(folder.Path() + "/COM3").string(), pts);
    const auto reclaimed = FindComPort(source, 3);
    ASSERT_TRUE(reclaimed);
    EXPECT_EQ(reclaimed->state, PortState::Ok);
    next.Signal(SIGTERM);
    EXPECT_EQ(next.Wait(), 0);
    // An entry that was taken over is cleaned up like one the emulator made itself.
    EXPECT_FALSE(Exists(folder.Path() + "/COM3"));
    EXPECT_FALSE(Exists(folder.Path() + "/COM3.lock"));
}

TEST(EmulatorCapture, DecodeOfACaptureGivesTheLiveLines)
{
    PortsFolder folder;
    const std::string capture = folder.RuntimeDir() + "/wire.bin";
    // Four units in one write: a whole frame, the stray byte 55, a codec unit from 1B 80 to 04,
    // and a frame that breaks off before its 1B 01.
    const ByteString wire = HexBytes("1B 00 F1 02 00 01 1B 01 55 1B 80 88 88 89 04 1B 00 F1 02 00");
    std::vector<std::string> live;
    {
        Emulator emu({"--headless", "--log", "--capture", capture}, folder.RuntimeDir());
        ASSERT_TRUE(emu.ErrLine()) << emu.Stderr();
        PortClient panel(folder.Path() + "/COM1");
        panel.Write(wire);
        // Three lines and not four: the last frame is still open, so the live run has nothing to
        // say about it, and a fourth Line() would wait for output that is not expected.
        for (int i = 0; i < 3; ++i) {
            const auto l = emu.Line();
            ASSERT_TRUE(l);
            live.push_back(*l);
        }
        // The run is ended and waited for before the capture is read, so that everything it writes
        // to the file is there.
        emu.Signal(SIGTERM);
        EXPECT_EQ(emu.Wait(), 0);
    }
    EXPECT_EQ(live, (std::vector<std::string>{"frame F1 02 00 01 => mute on", "malformed stray-bytes 55", "codec 3 states => no write"}));
    std::ifstream in(capture, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The capture holds the bytes as they came, including the stray one and the unfinished frame.
    // Comparing hex text makes a difference readable in the failure message.
    EXPECT_EQ(Hex(saved), Hex(wire));

    Emulator decode({"decode", capture}, folder.RuntimeDir());
    std::vector<std::string> decoded;
    // Line() returns nothing once the output has ended, which ends the loop; the exit status is
    // asked for afterwards.
    while (const auto l = decode.Line())
        decoded.push_back(*l);
    EXPECT_EQ(decode.Wait(), 0);
    live.push_back("malformed cut-short"); // the capture ends inside a frame
    EXPECT_EQ(decoded, live);

    // "-" reads the capture from standard input.
    const TToolResult piped = RunTool("/bin/sh", {"-c", "exec \"$0\" decode - < \"$1\"", ZUV_EMULATOR_BINARY, capture});
    EXPECT_EQ(piped.ExitStatus, 0) << piped.Err;
    EXPECT_EQ(piped.Err, "");
    // RunTool returns the whole output as one string, so the expected lines are joined in the same
    // way, each with its line feed.
    std::string expected;
    for (const std::string& l : live)
        expected += l + "\n";
    EXPECT_EQ(piped.Out, expected);
}

// A run that cannot have its port must not empty the capture of an earlier run.
TEST(EmulatorCapture, FailedStartLeavesAnEarlierCaptureAlone)
{
    PortsFolder folder;
    const std::string capture = folder.RuntimeDir() + "/wire.bin";
    const ByteString earlier = HexBytes("1B 00 F1 02 00 01 1B 01");
    {
        std::ofstream out(capture, std::ios::binary);
        out.write(earlier.data(), static_cast<std::streamsize>(earlier.size()));
    }
    Emulator holder({"--headless", "--port", "3"}, folder.RuntimeDir());
    // Waiting for the holder's port line settles who owns COM3. If both were started at once, the
    // second could win the number and the test would check the wrong run.
    ASSERT_TRUE(holder.ErrLine()) << holder.Stderr();

    Emulator second({"--headless", "--port", "3", "--capture", capture}, folder.RuntimeDir());
    // The start has to fail on the port, with status 1, and before the capture file is opened for
    // writing, since opening would already empty it.
    EXPECT_EQ(second.Wait(), 1);
    const std::string err = second.Stderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    std::ifstream in(capture, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Hex(kept), Hex(earlier));

    holder.Signal(SIGTERM);
    EXPECT_EQ(holder.Wait(), 0);
}

// A 16-bit mono WAV of the samples 0x0100 and -2, byte by byte.
const ByteString kTwoSamples16 = HexBytes("52 49 46 46 28 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00"
                                          "80 BB 00 00 00 77 01 00 02 00 10 00 64 61 74 61 04 00 00 00 00 01 FE FF");
// The same through B0 = 1.0 in Q24: 24-bit samples 0x010000 and -512, 6 data bytes.
const ByteString kTwoSamples24 = HexBytes("52 49 46 46 2A 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00"
                                          "80 BB 00 00 80 32 02 00 03 00 18 00 64 61 74 61 06 00 00 00 00 00 01 00 FE FF");
// In the order B0,B1,B2,A1,A2. 16777216 is 1 << 24, or 1.0 in Q24, and the rest are 0, so each
// output sample equals its input sample and the expected files can be written down by hand.
const std::string kUnity = "16777216,0,0,0,0";

// A file that cannot be opened gives an empty string, so a missing output shows up as a failed
// comparison and not as an exception.
std::string ReadAll(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream is closed on return, so a program started afterwards
// finds all the bytes.
void WriteAll(const std::string& Path, const ByteString& Data)
{
    std::ofstream out(Path, std::ios::binary);
    out.write(Data.data(), static_cast<std::streamsize>(Data.size()));
}

// The bare names directly in Dir, links and sub-folders included, without descending. As a set
// they can be compared whole, whatever order the file system lists them in; that is how the tests
// notice a temporary file left behind.
std::set<std::string> Names(const std::string& Dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir))
        names.insert(e.path().filename().string());
    return names;
}

// A folder for one render run, with kTwoSamples16 as in.wav.
class RenderFolder {
public:
    // A sub-folder of its own, so that a listing of Dir() shows what render did and nothing else
    // that lies in the runtime folder.
    RenderFolder() : FDir(FFolder.RuntimeDir() + "/render")
    {
        fs::create_directory(FDir);
        WriteAll(File("in.wav"), kTwoSamples16);
    }
    std::string File(const std::string& Name) const { return FDir + "/" + Name; }
    const std::string& Dir() const { return FDir; }
    const std::string& RuntimeDir() const { return FFolder.RuntimeDir(); }

private:
    // Must stay declared before FDir: members are initialised in this order, and FDir is built
    // from the runtime folder's path.
    PortsFolder FFolder;
    std::string FDir;
};

// Makes the name `out` in the folder; false (skip) when this machine does not allow it.
using MakeOut = bool (*)(const RenderFolder&);

// One kind of thing that may already stand under the output name, with the function that puts it
// there.
struct RefusedOut {
    const char* name;
    MakeOut make;
};

// gtest finds this by its name and prints the case with it; otherwise it would dump the bytes of
// the struct, pointers included.
void PrintTo(const RefusedOut& Case, std::ostream* Out) { *Out << Case.name; }

class RenderOutput : public testing::TestWithParam<RefusedOut> {};

// Whatever stands under the output name is recorded, render is run onto it, and the same object
// must still be there afterwards.
TEST_P(RenderOutput, AnythingButARegularFileIsRefusedAndKept)
{
    RenderFolder dir;
    if (!GetParam().make(dir))
        GTEST_SKIP() << "cannot create a device node here (needs root and the right to make nodes)";
    struct stat before {};
    // lstat() and not stat(): for the two link cases the link itself is what must be kept, and a
    // dangling one has nothing behind it to ask about.
    ASSERT_EQ(::lstat(dir.File("out").c_str(), &before), 0);
    // Taken after make, so that helpers such as the folder "sub" belong to the expected names.
    const std::set<std::string> names = Names(dir.Dir());

    Emulator emu({"render", "--coeffs", kUnity, dir.File("in.wav"), dir.File("out")}, dir.RuntimeDir());
    EXPECT_EQ(emu.Wait(), 2);
    const std::string err = emu.Stderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("zuv-emulator: ", 0), 0u) << err;

    struct stat after {};
    ASSERT_EQ(::lstat(dir.File("out").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    // The same type would also be found if render had removed the object and made another like it.
    // The inode number shows that it was not replaced.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Covers temporary files and, for the dangling link, a missing.wav created through it.
    EXPECT_EQ(Names(dir.Dir()), names) << "nothing left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RenderOutput,
    testing::Values(RefusedOut{"pipe", [](const RenderFolder& d) { return ::mkfifo(d.File("out").c_str(), 0600) == 0; }},
                    RefusedOut{"folder", [](const RenderFolder& d) { return ::mkdir(d.File("out").c_str(), 0700) == 0; }},
                    RefusedOut{"device",
                               [](const RenderFolder& d) {
                                   // A node of our own (the null device's numbers), never the system's.
                                   return ::geteuid() == 0 && ::mknod(d.File("out").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
                               }},
                    RefusedOut{"link_to_folder",
                               [](const RenderFolder& d) {
                                   // The target "sub" is relative to the folder the link lies in,
                                   // so it leads to the folder made just before, wherever the test
                                   // runs.
                                   return ::mkdir(d.File("sub").c_str(), 0700) == 0 && ::symlink("sub", d.File("out").c_str()) == 0;
                               }},
                    RefusedOut{"dangling_link", [](const RenderFolder& d) { return ::symlink("missing.wav", d.File("out").c_str()) == 0; }}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(RenderOutputLink, ReplacesTheFileTheLinkLeadsToAndKeepsTheLink)
{
    RenderFolder dir;
    // The target lies in a different folder from the link, so that writing beside the link and
    // writing beside the target can be told apart.
    fs::create_directory(dir.File("real"));
    WriteAll(dir.File("real/old.wav"), HexBytes("6F 6C 64"));
    ASSERT_EQ(::symlink("real/old.wav", dir.File("out.wav").c_str()), 0);

    Emulator emu({"render", "--coeffs", kUnity, dir.File("in.wav"), dir.File("out.wav")}, dir.RuntimeDir());
    EXPECT_EQ(emu.Wait(), 0) << emu.Stderr();
    // A render that renamed its result onto out.wav would turn the link into a plain file; reading
    // the link's text rules that out.
    EXPECT_EQ(fs::read_symlink(dir.File("out.wav")).string(), "real/old.wav");
    EXPECT_EQ(Hex(ReadAll(dir.File("real/old.wav"))), Hex(kTwoSamples24));
    EXPECT_EQ(Names(dir.Dir()), (std::set<std::string>{"in.wav", "out.wav", "real"}));
    // Both folders are listed, since a temporary file could be left beside the link or beside the
    // file it leads to.
    EXPECT_EQ(Names(dir.File("real")), std::set<std::string>{"old.wav"});
}

// An installed copy: zuv-emulator in bin/, the programs it hands over to in the libexec folder
// beside it. Without them the live forms fail with one line; help, decode and render still
// work. --headless runs the headless program where it is installed, the full one otherwise.
TEST(EmulatorInstalled, FindsTheProgramsItHandsOverToInLibexec)
{
    PortsFolder folder;
    const fs::path bin = fs::path(folder.RuntimeDir()) / "prefix" / "bin";
    const fs::path libexec = bin / ZUV_EMULATOR_LIVE_FROM_BIN;
    const fs::path work = fs::path(folder.RuntimeDir()) / "work";
    fs::create_directories(bin);
    fs::create_directories(work);
    // A copy under a prefix of its own, with the libexec folder not made yet: the copy has to do
    // without the programs it hands over to until they are put there below.
    fs::copy_file(ZUV_EMULATOR_BINARY, bin / "zuv-emulator");
    const std::string program = (bin / "zuv-emulator").string();
    const std::string in = (work / "in.wav").string();
    const std::string out = (work / "out.wav").string();
    WriteAll(in, kTwoSamples16);

    {
        // Pairs of a command line and the name of the program its error line must mention.
        const std::pair<std::vector<std::string>, const char*> missing[] = {{{program, "--headless"}, "zuv-emulator-live"}};
        for (const auto& [args, wanted] : missing) {
            SCOPED_TRACE(args[1]);
            Emulator emu(args, folder.RuntimeDir(), false);
            EXPECT_EQ(emu.Wait(), 1);
            const std::string err = emu.Stderr();
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_EQ(err.rfind("zuv-emulator: cannot find ", 0), 0u) << err;
            EXPECT_NE(err.find(wanted), std::string::npos) << err;
        }
        // The failed hand-over must leave no trace: no port entry, and nothing new in the work
        // folder.
        EXPECT_FALSE(Exists(folder.Path() + "/COM1"));
        EXPECT_EQ(Names(work.string()), std::set<std::string>{"in.wav"});
        Emulator render({program, "render", "--coeffs", kUnity, in, out}, folder.RuntimeDir(), false);
        EXPECT_EQ(render.Wait(), 0) << render.Stderr();
        EXPECT_EQ(Hex(ReadAll(out)), Hex(kTwoSamples24));
        // Removed so that the render at the end of the test has to make the file itself; a
        // left-over with the same bytes would satisfy that comparison.
        fs::remove(out);
        for (const std::vector<std::string>& args : {std::vector<std::string>{program, "--help"}, {program, "render", "--help"}}) {
            Emulator help(args, folder.RuntimeDir(), false);
            EXPECT_EQ(help.Line(), "Usage:");
            EXPECT_EQ(help.Wait(), 0);
        }
        WriteAll((work / "capture.bin").string(), HexBytes("1B 00 F1 02 00 01 1B 01"));
        Emulator decode({program, "decode", (work / "capture.bin").string()}, folder.RuntimeDir(), false);
        EXPECT_EQ(decode.Line(), "frame F1 02 00 01 => mute on");
        EXPECT_EQ(decode.Wait(), 0);
        fs::remove(work / "capture.bin");
    }

    fs::create_directories(libexec);
    // The order matters, as each pass adds one program. In the first pass only the full one is
    // installed and --headless must fall back to it; in the second both are there and the headless
    // one must be preferred. The other way round, the fall-back would not be exercised.
    const std::pair<const char*, const char*> installs[] = {{ZUV_EMULATOR_LIVE_BINARY, "zuv-emulator-live"},
                                                            {ZUV_EMULATOR_HEADLESS_BINARY, "zuv-emulator-headless"}};
    for (const auto& [built, name] : installs) {
        SCOPED_TRACE(name);
        fs::copy_file(built, libexec / name);
        Emulator emu({program, "--headless", "--log"}, folder.RuntimeDir(), false);
        const auto line = emu.ErrLine();
        ASSERT_TRUE(line) << emu.Stderr();
        int number = 0;
        std::string pts;
        ASSERT_TRUE(ParsePortLine(*line, number, pts)) << *line;
        // The process id is the one that was started, so its exe link shows which program that
        // very process runs now: the launcher is replaced by the installed program rather than
        // staying as its parent. Both sides are resolved paths, as /proc gives no other.
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(emu.Pid()) + "/exe"), fs::canonical(libexec / name));
        {
            PortClient panel(folder.Path() + "/COM1");
            panel.Write(HexBytes("1B 00 F1 02 00 01 1B 01"));
            EXPECT_EQ(emu.Line(), "frame F1 02 00 01 => mute on");
        }
        emu.Signal(SIGHUP);
        EXPECT_EQ(emu.Wait(), 0);
        // Also what the next pass relies on: it opens COM1 again, which must have become free.
        EXPECT_FALSE(Exists(folder.Path() + "/COM1"));
        EXPECT_FALSE(Exists(folder.Path() + "/COM1.lock"));
    }

    // Render runs in zuv-emulator's own process: the input is a FIFO held open here, so the run
    // waits for its samples once it has opened it, and is looked at then.
    const std::string fifo = (work / "in.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading and writing does not wait for another side on Linux. It also
    // keeps a writer in existence, so the render finds no end of input until feed is closed.
    const int feed = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(feed, 0);
    Emulator render({program, "render", "--coeffs", kUnity, fifo, out}, folder.RuntimeDir(), false);
    const std::string proc = "/proc/" + std::to_string(render.Pid());
    // Looks through the process's open descriptors for one that leads to the FIFO. The error_code
    // forms are used because the process may end or close a descriptor between the listing and the
    // reading; such an entry is passed over without an exception.
    const auto opened = [&] {
        std::error_code ec;
        for (fs::directory_iterator it(proc + "/fd", ec), end; !ec && it != end; it.increment(ec))
            if (fs::read_symlink(it->path(), ec) == fifo)
                return true;
        return false;
    };
    for (const auto deadline = std::chrono::steady_clock::now() + kHangGuard; !opened() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(1ms);
    // Asked again after the loop, which also ends at the deadline; without this the check of exe
    // could look at a process that has not reached its input.
    ASSERT_TRUE(opened());
    EXPECT_EQ(fs::read_symlink(proc + "/exe"), fs::canonical(program));
    // The 48 bytes fit in the pipe's buffer, so this write cannot block. The close after it gives
    // the render its end of input, and without it Wait() would run into the time limit.
    EXPECT_EQ(::write(feed, kTwoSamples16.data(), kTwoSamples16.size()), static_cast<ssize_t>(kTwoSamples16.size()));
    ::close(feed);
    EXPECT_EQ(render.Wait(), 0) << render.Stderr();
    EXPECT_EQ(Hex(ReadAll(out)), Hex(kTwoSamples24));
}

// The launcher loads only the C and C++ runtimes: no toolkit and no audio library is paid for
// at the start of help, decode, render or a hand-over.
std::vector<std::string> LoadedLibraries(const std::string& Program)
{
    const TToolResult r = RunTool("/usr/bin/ldd", {Program});
    EXPECT_EQ(r.ExitStatus, 0) << r.Out << r.Err;
    std::vector<std::string> names;
    std::istringstream lines(r.Out);
    // Takes the first word of each line and drops the rest, then cuts the folder off:
    // "/lib64/ld-linux-x86-64.so.2" becomes "ld-linux-x86-64.so.2". A name without a slash stays
    // whole, because npos + 1 is 0.
    for (std::string name; lines >> name; lines.ignore(std::numeric_limits<std::streamsize>::max(), '\n'))
        names.push_back(name.substr(name.find_last_of('/') + 1));
    return names;
}

TEST(EmulatorLauncher, LoadsNoToolkitAndNoAudioLibrary)
{
    const std::vector<std::string> launcher = LoadedLibraries(ZUV_EMULATOR_BINARY);
    // With an empty list the loop below would check nothing and the test would pass.
    ASSERT_FALSE(launcher.empty());
    // Beginnings of names, so that the version at the end does not matter: libc.so.6 matches
    // "libc.so". The two sanitizer runtimes are there for builds that use them. A new dependency
    // of the launcher fails the test until it is listed here.
    const std::vector<std::string> runtimes = {"linux-vdso.so", "libc.so", "libm.so", "ld-linux", "libstdc++.so",
                                               "libgcc_s.so", "libasan.so", "libubsan.so"};
    for (const std::string& name : launcher)
        EXPECT_TRUE(std::any_of(runtimes.begin(), runtimes.end(),
                                [&](const std::string& Runtime) { return name.rfind(Runtime, 0) == 0; }))
            << name;
}

// The libraries a run of zuv-emulator loads, as the dynamic loader reports them.
std::set<std::string> LibrariesARunLoads(const std::vector<std::string>& Args, int& ExitStatus)
{
    ::setenv("LD_DEBUG", "files", 1);
    // With LD_DEBUG=files the loader reports the libraries it opens on standard error, including
    // those opened during the run, which ldd would not show. The variable is inherited by the
    // child and set just around this call, so other runs keep a clean standard error.
    const TToolResult r = RunTool(ZUV_EMULATOR_BINARY, Args);
    ::unsetenv("LD_DEBUG");
    ExitStatus = r.ExitStatus;
    std::set<std::string> names;
    // A report line reads like "file=libsndfile.so.1 [0]; ...". The 5 skips "file=", and the name
    // ends at the first blank, tab, bracket or semicolon. With "file=" at 10 the end is 30, which
    // leaves 30 - 10 - 5 = 15 characters.
    for (std::size_t at = r.Err.find("file="); at != std::string::npos; at = r.Err.find("file=", at + 1)) {
        const std::size_t end = r.Err.find_first_of(" \t[;", at);
        const std::string path = r.Err.substr(at + 5, end - at - 5);
        // One library is reported several times, with and without its folder; cutting the folder
        // off and using a set leaves one entry.
        names.insert(path.substr(path.find_last_of('/') + 1));
    }
    return names;
}

TEST(EmulatorRender, AWavFileLoadsNoCodecLibraryOtherFormatsLoadLibsndfileAndResamplingLibsoxr)
{
    RenderFolder dir;
    const std::vector<std::string> codecs = {"libsndfile.so", "libFLAC.so", "libvorbis.so", "libvorbisenc.so",
                                             "libopus.so",    "libogg.so",  "libmpg123.so", "libmp3lame.so",
                                             "libsoxr.so",    "libgomp.so"};
    // Compares the beginning of the name, so that "libsoxr.so" is found as libsoxr.so.0.
    const auto loads = [&](const std::set<std::string>& Names, const std::string& Library) {
        return std::any_of(Names.begin(), Names.end(), [&](const std::string& N) { return N.rfind(Library, 0) == 0; });
    };
    int status = -1;
    const std::set<std::string> wav =
        LibrariesARunLoads({"render", "--coeffs", kUnity, dir.File("in.wav"), dir.File("out.wav")}, status);
    EXPECT_EQ(status, 0);
    // Guards the checks for absence that follow: if the report could not be parsed the set would
    // be empty, and each of them would hold for the wrong reason.
    EXPECT_TRUE(loads(wav, "libc.so")) << "the loader's report was read";
    for (const std::string& codec : codecs)
        EXPECT_FALSE(loads(wav, codec)) << codec;
    EXPECT_EQ(Hex(ReadAll(dir.File("out.wav"))), Hex(kTwoSamples24));

    // FLAC out, then that FLAC file in: libsndfile and its FLAC codec each time.
    const std::set<std::string> flacOut =
        LibrariesARunLoads({"render", "--coeffs", kUnity, dir.File("in.wav"), dir.File("out.flac")}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(loads(flacOut, "libsndfile.so"));
    EXPECT_TRUE(loads(flacOut, "libFLAC.so"));
    const std::set<std::string> flacIn =
        LibrariesARunLoads({"render", "--coeffs", kUnity, dir.File("out.flac"), dir.File("again.wav")}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(loads(flacIn, "libsndfile.so"));
    EXPECT_FALSE(loads(flacIn, "libsoxr.so"));
    // FLAC is lossless and the filter has unit gain, so the samples of the first render come back
    // bit for bit after the detour.
    EXPECT_EQ(Hex(ReadAll(dir.File("again.wav"))), Hex(kTwoSamples24));

    // The same WAV file at 44100 Hz, resampled: libsoxr, and still no libsndfile.
    ByteString at44100 = kTwoSamples16;
    // Bytes 24 to 31 of the header are the sample rate and the bytes per second: 44 AC 00 00 is
    // 44100, and 88 58 01 00 is 88200, two bytes for each mono sample. Both have to change
    // together for the header to stay consistent.
    at44100.replace(24, 8, HexBytes("44 AC 00 00 88 58 01 00"));
    WriteAll(dir.File("in44100.wav"), at44100);
    const std::set<std::string> resampled = LibrariesARunLoads(
        {"render", "--coeffs", kUnity, "--resample", dir.File("in44100.wav"), dir.File("resampled.wav")}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(loads(resampled, "libsoxr.so"));
    EXPECT_FALSE(loads(resampled, "libsndfile.so"));
}

// The arguments without the program, which Emulator puts in front.
struct BadArgs {
    const char* name;
    std::vector<std::string> args;
};

class EmulatorBadArguments : public testing::TestWithParam<BadArgs> {};

TEST_P(EmulatorBadArguments, OneLineAndStatus2)
{
    PortsFolder folder;
    Emulator emu(GetParam().args, folder.RuntimeDir());
    // Status 2 for whatever is wrong with the command line, files that cannot be opened included.
    // It must come with one line on standard error, nothing on standard output and no port entry.
    EXPECT_EQ(emu.Wait(), 2);
    const std::string err = emu.Stderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("zuv-emulator: ", 0), 0u) << err;
    EXPECT_FALSE(emu.Line()) << "nothing on standard output";
    EXPECT_FALSE(Exists(folder.Path() + "/COM1"));
}

// The numeric cases sit just outside what is accepted: ports 0 and 10 on either side of 1 to 9,
// and the coefficient 2147483648, which is 2^31, one more than a signed 32-bit word can hold.
INSTANTIATE_TEST_SUITE_P(
    Forms, EmulatorBadArguments,
    testing::Values(BadArgs{"unknown_option", {"--bogus"}}, BadArgs{"port_zero", {"--headless", "--port", "0"}},
                    BadArgs{"port_ten", {"--headless", "--port", "10"}}, BadArgs{"port_word", {"--port", "one"}},
                    BadArgs{"port_missing", {"--headless", "--port"}}, BadArgs{"capture_missing", {"--capture"}},
                    BadArgs{"capture_unwritable", {"--headless", "--capture", "/nonexistent-dir/x.bin"}},
                    BadArgs{"decode_no_file", {"decode"}}, BadArgs{"decode_two_files", {"decode", "a", "b"}},
                    BadArgs{"decode_missing_file", {"decode", "/nonexistent-dir/x.bin"}}, BadArgs{"decode_folder", {"decode", "/"}},
                    BadArgs{"render_nothing", {"render"}},
                    BadArgs{"render_four_coeffs", {"render", "--coeffs", "1,2,3,4", "in.wav", "out.wav"}},
                    BadArgs{"render_coeff_too_big", {"render", "--coeffs", "1,2,3,4,2147483648", "in.wav", "out.wav"}},
                    BadArgs{"render_missing_output", {"render", "--coeffs", "1,2,3,4,5", "in.wav"}},
                    BadArgs{"render_unreadable_input", {"render", "--coeffs", "1,2,3,4,5", "/nonexistent-dir/in.wav", "/tmp/x.wav"}},
                    BadArgs{"port_equals_zero", {"--headless", "--port=0"}}, BadArgs{"port_twice", {"--port", "2", "--port", "3"}},
                    BadArgs{"capture_equals_nothing", {"--headless", "--capture="}},
                    // After "--" nothing is an option: "--help" is the name of a missing capture.
                    BadArgs{"help_after_double_dash", {"decode", "--", "--help"}}),
    [](const auto& i) { return std::string(i.param.name); });

// An offending argument is quoted in its first 80 characters only.
class EmulatorLongArgument : public testing::TestWithParam<BadArgs> {};

TEST_P(EmulatorLongArgument, QuotesTheFirst80Characters)
{
    PortsFolder folder;
    Emulator emu(GetParam().args, folder.RuntimeDir());
    EXPECT_EQ(emu.Wait(), 2);
    const std::string err = emu.Stderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The offending argument has to be the last one in each case; that is why "--coeffs" stands
    // behind the file names below.
    const std::string& arg = GetParam().args.back();
    EXPECT_NE(err.find(arg.substr(0, 80) + "..."), std::string::npos) << err;
    // Together with the check above this fixes the cut at exactly 80: the first 80 characters are
    // quoted and the 81st is not. For the option that is the two dashes and 78 of its 200 x's.
    EXPECT_EQ(err.find(arg.substr(0, 81)), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Forms, EmulatorLongArgument,
                         testing::Values(BadArgs{"option", {"--" + std::string(200, 'x')}},
                                         BadArgs{"port", {"--headless", "--port", std::string(200, '9')}},
                                         BadArgs{"coeffs", {"render", "in.wav", "out.wav", "--coeffs", std::string(200, '1')}},
                                         BadArgs{"capture", {"decode", "/nonexistent-dir/" + std::string(200, 'c')}}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(EmulatorVersion, NamesTheProjectVersion)
{
    PortsFolder folder;
    Emulator emu({"--version"}, folder.RuntimeDir());
    EXPECT_EQ(emu.Line(), std::string("zuv-emulator (ZUV Filter Demo) ") + ZUV_PROJECT_VERSION);
    EXPECT_EQ(emu.Line(), "Copyright (c) 2026 ZUV Filter Demo developers");
    // Reads the remaining lines without checking them, up to the end of the output.
    while (emu.Line()) {
    }
    EXPECT_EQ(emu.Wait(), 0);
    EXPECT_FALSE(Exists(folder.Path() + "/COM1"));
}

// "--opt=value" as well as "--opt value"; the line naming the port on standard error, so
// that standard output holds the log alone.
TEST(EmulatorOptions, ValueAfterAnEqualsSignAndThePortLineOnStandardError)
{
    PortsFolder folder;
    const std::string capture = folder.RuntimeDir() + "/wire.bin";
    Emulator emu({"--headless", "--port=4", "--log", "--capture=" + capture}, folder.RuntimeDir());
    const auto line = emu.ErrLine();
    ASSERT_TRUE(line) << emu.Stderr();
    int number = 0;
    std::string pts;
    ASSERT_TRUE(ParsePortLine(*line, number, pts)) << *line;
    EXPECT_EQ(number, 4);
    {
        // Opened under the number from the command line, which shows that the value behind the
        // equals sign was used and not the default COM1.
        PortClient panel(folder.Path() + "/COM4");
        panel.Write(HexBytes("1B 00 F1 02 00 01 1B 01"));
        EXPECT_EQ(emu.Line(), "frame F1 02 00 01 => mute on") << "the first line of standard output is a unit line";
    }
    emu.Signal(SIGTERM);
    EXPECT_EQ(emu.Wait(), 0);
    // --log and --capture work side by side: the log shows the decoded unit while the file gets
    // the bytes of the wire, 1B marks included.
    EXPECT_EQ(Hex(ReadAll(capture)), "1B 00 F1 02 00 01 1B 01");
}

TEST(EmulatorHelp, DocumentsEveryForm)
{
    PortsFolder folder;
    Emulator emu({"--help"}, folder.RuntimeDir());
    // The lines are joined into one text, so the words may appear in it in any order and on any
    // line.
    std::string text;
    while (const auto l = emu.Line())
        text += *l + "\n";
    EXPECT_EQ(emu.Wait(), 0);
    // Options and forms as a user types them, then the words that log lines begin with. A new
    // option is covered once its text is added to this list.
    for (const char* word : {"--headless", "--port N", "--play", "--log", "--capture FILE", "decode FILE",
                             "render --coeffs B0,B1,B2,A1,A2 [--resample] IN OUT",
                             "--response RESPONSE --hz HZ --q Q", "--audio-device NAME", "--help", "frame ", "codec ", "malformed "})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}

} // namespace
} // namespace zuv::test
