// The port probe never touches what is not a serial line for this panel: the machine's console,
// the console aliases, devices that are no terminal, and ports that another program has claimed
// by a lock file. Which devices are consoles and terminals comes from a made-up sysfs; opens are
// watched through inotify on the device nodes, so "never opened" is seen, not inferred.

#include "serial/lock_file.h"
#include "serial/port_map.h"
#include "serial/port_probe.h"
#include "serial/posix_port.h"
#include "serial/serial_ops.h"
#include "serial/simple232.h"
#include "tests/support/fake_sysfs.h"
#include "tests/support/pty_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zuv {
namespace {

using test::FakeSysfs;
using test::PortsFolder;
using test::Pty;

// The opens of a set of device nodes by anyone, reported by the kernel as they happen.
class OpenWatch {
public:
    explicit OpenWatch(const std::vector<std::string>& Paths)
        : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const std::string& path : Paths)
            FWatched[::inotify_add_watch(FFd, path.c_str(), IN_OPEN)] = path;
    }
    ~OpenWatch() { ::close(FFd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool Ready() const { return FFd >= 0 && FWatched.count(-1) == 0; }

    // The watched paths opened since the last call (an open is queued before it returns).
    std::set<std::string> Opened()
    {
        std::set<std::string> opened;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(FFd, buf, sizeof buf);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->mask & IN_OPEN)
                    opened.insert(FWatched[e->wd]);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return opened;
    }

private:
    int FFd;
    std::map<int, std::string> FWatched;
};

PortSource SourceOf(const PortsFolder& Folder, std::vector<std::string> Hardware, const std::string& SysRoot)
{
    const std::string path = Folder.Path();
    return PortSource{
        [path] { return std::optional<std::string>(path); },
        [Hardware] {
            std::vector<HardwarePort> ports;
            for (const std::string& d : Hardware)
                ports.push_back({d, ""});
            return ports;
        },
        SysRoot,
    };
}

// Each test leaves no port open behind it, whatever it found.
class ConsoleSafety : public ::testing::Test {
protected:
    void TearDown() override { ComClose(); }
};
using LockFiles = ConsoleSafety;

// "n:device:state" per probe, in the order the probe reports them.
std::string Summary(const std::vector<PortProbe>& Probes)
{
    std::string s;
    for (const PortProbe& p : Probes) {
        if (!s.empty())
            s += ' ';
        s += std::to_string(p.number) + ':' + p.device + ':' + std::string(PortStateText(p.state));
    }
    return s;
}

TEST_F(ConsoleSafety, AnActiveConsoleGetsNoNumberIsNeverOpenedAndMayBePinnedByHand)
{
    PortsFolder folder;
    FakeSysfs sys(folder.SysRoot());
    Pty console; // stands in for the machine's serial console
    Pty plain;   // an ordinary serial port beside it
    // The enumeration names the console by a node of its own; the kernel lists it as active.
    const std::string consoleNode = folder.RuntimeDir() + "/ttyFAKE0";
    ASSERT_EQ(::symlink(console.SlavePath().c_str(), consoleNode.c_str()), 0);
    sys.AddTty("ttyFAKE0", FakeSysfs::DeviceNumberOf(console.SlavePath()));
    sys.SetActiveConsoles("tty0 ttyFAKE0");
    InstallPortSource(SourceOf(folder, {consoleNode, plain.SlavePath()}, sys.Root()));
    OpenWatch watch({console.SlavePath()});
    ASSERT_TRUE(watch.Ready());

    EXPECT_EQ(ComListPorts(), "1");
    EXPECT_EQ(Summary(ProbePorts(1, 9)), "1:" + plain.SlavePath() + ":ok 0:" + consoleNode + ":console");
    EXPECT_FALSE(ComOpen(2));
    EXPECT_TRUE(watch.Opened().empty()) << "the console was opened";

    // Pinned by hand in the ports folder, it is the user's choice: offered and opened.
    folder.Pin(2, consoleNode);
    EXPECT_EQ(ComListPorts(), "1,2");
    EXPECT_EQ(Summary(ProbePorts(1, 9)), "1:" + plain.SlavePath() + ":ok 2:" + consoleNode + ":ok");
    EXPECT_EQ(watch.Opened(), std::set<std::string>{console.SlavePath()});
}

TEST_F(ConsoleSafety, TheConsoleAliasesAndTheMultiplexerGetNoNumberAndReachNoOpen)
{
    PortsFolder folder;
    FakeSysfs sys(folder.SysRoot()); // no active console at all: the aliases are withheld by what they are
    Pty plain;
    InstallPortSource(SourceOf(folder, {"/dev/console", "/dev/tty", "/dev/ptmx", plain.SlavePath()}, sys.Root()));
    // Every open is answered here and never reaches the device.
    std::vector<std::string> tried;
    SerialOps ops = CurrentSerialOps();
    ops.Open = [&tried](const std::string& Device, ConsoleUse) {
        tried.push_back(Device);
        return OpenResult{kNoPortHandle, PortState::Busy};
    };
    ScopedSerialOps seam(ops);

    EXPECT_EQ(Summary(ProbePorts(1, 255)), "1:" + plain.SlavePath() + ":busy 0:/dev/console:console 0:/dev/tty:console 0:/dev/ptmx:console");
    EXPECT_EQ(tried, std::vector<std::string>{plain.SlavePath()});
    for (const char* alias : {"/dev/console", "/dev/tty", "/dev/ptmx"})
        EXPECT_TRUE(IsConsole(alias, sys.Root())) << alias;
    EXPECT_FALSE(IsConsole(plain.SlavePath(), sys.Root()));
}

// A name that leads to a serial line when it is checked and to the user's terminal when it is
// opened: the open holds what the checks saw, so the change in between reaches nothing.
TEST_F(ConsoleSafety, ALinkChangedBetweenTheChecksAndTheOpenCannotLeadTheOpenElsewhere)
{
    PortsFolder folder;
    FakeSysfs sys(folder.SysRoot());
    Pty port;     // the serial line the user named
    Pty terminal; // stands in for the user's own terminal, the machine's console
    sys.AddTty("ttyFAKE0", FakeSysfs::DeviceNumberOf(terminal.SlavePath()));
    sys.SetActiveConsoles("ttyFAKE0");
    const std::string link = folder.RuntimeDir() + "/line";
    ASSERT_EQ(::symlink(port.SlavePath().c_str(), link.c_str()), 0);
    folder.Pin(1, link);
    folder.PinMissing(2, 9);
    InstallPortSource(SourceOf(folder, {}, sys.Root()));
    PortsFolder locks;
    int swaps = 0;
    const auto swap = [&](const std::string&) {
        const std::string next = link + ".next";
        ::unlink(next.c_str());
        ASSERT_EQ(::symlink(terminal.SlavePath().c_str(), next.c_str()), 0);
        ASSERT_EQ(::rename(next.c_str(), link.c_str()), 0);
        ++swaps;
    };
    ScopedSerialOps seam(PosixSerialOps({locks.Path()}, sys.Root(), swap));
    OpenWatch watch({terminal.SlavePath()});
    ASSERT_TRUE(watch.Ready());

    // By the path given (zuv-ctl -p LINK) and by a ports-folder number leading to it.
    for (const bool byNumber : {false, true}) {
        ASSERT_EQ(::unlink(link.c_str()), 0);
        ASSERT_EQ(::symlink(port.SlavePath().c_str(), link.c_str()), 0);
        const int before = swaps;
        ASSERT_TRUE(byNumber ? ComOpen(1) : ComOpenDevice(link)) << byNumber;
        EXPECT_EQ(swaps, before + 1) << "the link was not changed between the checks and the open";
        ASSERT_TRUE(ComWrite("bytes"));
        EXPECT_EQ(port.Read(5), "bytes") << byNumber;
        ComClose();
    }
    EXPECT_EQ(terminal.ReadUntilQuiet(std::chrono::milliseconds(50)), "");
    EXPECT_TRUE(watch.Opened().empty()) << "the user's terminal was opened";
}

// The open itself refuses the console, for every caller: a device path given as it is, and the
// console aliases, which even a pin of the ports folder does not open.
TEST_F(ConsoleSafety, TheOpenItselfRefusesTheConsoleAndItsAliases)
{
    PortsFolder folder;
    FakeSysfs sys(folder.SysRoot());
    Pty console;
    sys.AddTty("ttyFAKE0", FakeSysfs::DeviceNumberOf(console.SlavePath()));
    sys.SetActiveConsoles("ttyFAKE0");
    folder.Pin(1, "/dev/tty");
    folder.Pin(2, "/dev/console");
    folder.PinMissing(3, 9);
    InstallPortSource(SourceOf(folder, {}, sys.Root()));
    PortsFolder locks;
    ScopedSerialOps seam(PosixSerialOps({locks.Path()}, sys.Root()));
    OpenWatch watch({console.SlavePath()});
    ASSERT_TRUE(watch.Ready());

    EXPECT_FALSE(ComOpenDevice(console.SlavePath()));
    EXPECT_FALSE(ComIsOpen());
    EXPECT_TRUE(watch.Opened().empty()) << "the console was opened";
    // A container may have no /dev/console at all: there the alias is missing, and still not opened.
    std::string expected;
    int number = 0;
    for (const char* alias : {"/dev/tty", "/dev/console"}) {
        struct stat st {};
        const PortState state = ::stat(alias, &st) == 0 ? PortState::Console : PortState::Missing;
        for (const ConsoleUse use : {ConsoleUse::Refused, ConsoleUse::Allowed}) {
            const OpenResult opened = CurrentSerialOps().Open(alias, use);
            EXPECT_EQ(opened.handle, kNoPortHandle) << alias;
            EXPECT_EQ(opened.state, state) << alias;
        }
        // The dialog's probe reads an absent pin's target as a link left stale.
        const PortState probed = state == PortState::Missing ? PortState::StaleLink : state;
        expected += (expected.empty() ? "" : " ") + std::to_string(++number) + ':' + alias + ':' + std::string(PortStateText(probed));
    }
    EXPECT_EQ(Summary(ProbePorts(1, 2)), expected);
    EXPECT_FALSE(ComOpen(1));
}

// Device nodes of our own with the numbers of /dev/null, /dev/zero and /dev/ptmx, and one that
// the made-up sysfs files under the watchdog class (it has the number of /dev/full, so that
// even a faulty probe could not start a real watchdog).
struct NotATerminalRow {
    const char* name;
    unsigned major;
    unsigned minor;
    const char* subsystem;
};

constexpr NotATerminalRow kNotTerminals[] = {
    {"null", 1, 3, "mem"},
    {"zero", 1, 5, "mem"},
    {"watchdog", 1, 7, "watchdog"},
    {"ptmx", 5, 2, "tty"}, // of the tty class, yet opening it makes a new pseudo-terminal
};

TEST_F(ConsoleSafety, ThePinnedDevicesThatAreNoTerminalAreRefusedUnopened)
{
    PortsFolder folder;
    FakeSysfs sys(folder.SysRoot());
    Pty plain;
    std::vector<std::string> nodes;
    int number = 0;
    for (const NotATerminalRow& row : kNotTerminals) {
        const std::string node = folder.RuntimeDir() + "/" + row.name;
        if (::mknod(node.c_str(), S_IFCHR | 0600, ::makedev(row.major, row.minor)) != 0)
            GTEST_SKIP() << "device nodes cannot be made here: " << std::strerror(errno);
        sys.SetCharSubsystem(std::to_string(row.major) + ":" + std::to_string(row.minor), row.subsystem);
        folder.Pin(++number, node);
        nodes.push_back(node);
    }
    folder.Pin(++number, plain.SlavePath());
    InstallPortSource(SourceOf(folder, {}, sys.Root()));
    PortsFolder locks;
    ScopedSerialOps seam(PosixSerialOps({locks.Path()}, sys.Root()));
    OpenWatch watch(nodes);
    ASSERT_TRUE(watch.Ready());

    EXPECT_EQ(ComListPorts(), "5");
    const std::vector<PortProbe> probes = ProbePorts(1, 9);
    ASSERT_EQ(probes.size(), 5u);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(probes[i].state, PortState::NotATerminal) << kNotTerminals[i].name;
        // Given directly, to the probe and to the seam itself, the same refusal.
        EXPECT_EQ(ProbeDevice(nodes[i]).state, PortState::NotATerminal) << kNotTerminals[i].name;
        const OpenResult opened = CurrentSerialOps().Open(nodes[i], ConsoleUse::Refused);
        EXPECT_EQ(opened.handle, kNoPortHandle) << kNotTerminals[i].name;
        EXPECT_EQ(opened.state, PortState::NotATerminal) << kNotTerminals[i].name;
    }
    EXPECT_EQ(probes[4].state, PortState::Ok);
    EXPECT_TRUE(watch.Opened().empty());

    // The sysfs class is what decides: the same null device filed as a terminal would be tried.
    sys.SetCharSubsystem("1:3", "tty");
    EXPECT_EQ(CheckTerminal(nodes[0], sys.Root()), PortState::Ok);
}

// The pid of a process that has ended.
long DeadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        _exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// The layouts that serial programs write: ten digits, the pid followed by the program's name,
// a binary int.
enum class LockForm { Text, Named, Binary };

void WriteLock(const std::string& Path, long Pid, LockForm Form)
{
    FILE* f = std::fopen(Path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (Form == LockForm::Binary) {
        const std::int32_t pid = static_cast<std::int32_t>(Pid);
        std::fwrite(&pid, sizeof pid, 1, f);
    } else if (Form == LockForm::Named) {
        std::fprintf(f, "  %ld progname\n", Pid);
    } else {
        std::fprintf(f, "%10ld\n", Pid);
    }
    std::fclose(f);
}

TEST_F(LockFiles, EverySpellingOfAPseudoTerminalsLockHoldsItInEveryLayout)
{
    PortsFolder folder;
    FakeSysfs sys(folder.SysRoot());
    Pty port;
    folder.Pin(1, port.SlavePath());
    InstallPortSource(SourceOf(folder, {}, sys.Root()));
    PortsFolder locks; // a private stand-in for /run/lock
    ScopedSerialOps seam(PosixSerialOps({locks.Path()}, sys.Root()));

    const std::string pts = "/dev/pts/";
    ASSERT_EQ(port.SlavePath().rfind(pts, 0), 0u) << port.SlavePath();
    const std::string n = port.SlavePath().substr(pts.size());
    const long dead = DeadPid();
    for (const std::string& name : {"LCK..pts_" + n, "LCK..pts" + n, "LCK.." + n}) {
        const std::string lock = locks.Path() + "/" + name;
        for (const LockForm how : {LockForm::Text, LockForm::Named, LockForm::Binary}) {
            const char* form = how == LockForm::Binary ? "binary" : how == LockForm::Named ? "named" : "text";
            WriteLock(lock, ::getpid(), how);
            EXPECT_EQ(ProbeComPort(1).state, PortState::LockFile) << name << ' ' << form;
            EXPECT_FALSE(ComOpen(1)) << name << ' ' << form;
            EXPECT_EQ(ComListPorts(), "") << name << ' ' << form;

            WriteLock(lock, dead, how); // left behind by a program that has ended
            EXPECT_EQ(ProbeComPort(1).state, PortState::Ok) << name << ' ' << form;
            EXPECT_TRUE(ComOpen(1)) << name << ' ' << form;
            ComClose();
        }
        ::unlink(lock.c_str());
    }
}

TEST_F(LockFiles, ADeviceDirectlyUnderDevHasOneSpelling)
{
    EXPECT_EQ(LockFileNames("/dev/null"), std::vector<std::string>{"LCK..null"});
    EXPECT_TRUE(LockFileNames("/dev/no-such-device-here").empty());
}

} // namespace
} // namespace zuv
