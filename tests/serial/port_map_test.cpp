// The COM-number mapping from a private ports folder and a made-up list of hardware ports.

#include "serial/port_map.h"
#include "serial/serial_platform.h"
#include "serial/simple232.h"
#include "tests/support/pty_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zuv {
namespace {

namespace fs = std::filesystem;
using test::PortsFolder;
using test::Pty;

// What Make puts behind a COMn entry. Missing is a link to a path that is not there, while
// Dangling is a regular file standing where the link should be. Stale and HeldLock are both links
// to a terminal with a lock file beside them, and differ in whether anyone holds the lock.
enum class Pin { Terminal, Missing, RegularFile, Stale, HeldLock, Dangling };

struct MapRow {
    // Becomes part of the test's name, so it must be unique in its table and keep to letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::pair<int, Pin>> pins;
    std::vector<std::string> hardware;
    // "n=device" for a hardware port, "n=pin" for an openable pin, "n=pin!" for one that
    // cannot be opened; in order of number.
    std::string expected;
};

// Items keep the order of the map, so comparing the text checks the order too. A pinned port shows
// whether it can be opened but not its device, which tests compare separately where it matters.
std::string Summary(const std::vector<ComPortInfo>& map)
{
    std::string s;
    for (const ComPortInfo& p : map) {
        if (!s.empty())
            s += ' ';
        s += std::to_string(p.number) + '=';
        s += p.pinned ? (p.state == PortState::Ok ? "pin" : "pin!") : p.device;
    }
    return s;
}

// The functions capture their arguments by value, so the source may outlive them. The devices are
// passed on in the order given and with any duplicates, which leaves sorting and dropping repeats
// to the mapping under test.
PortSource Source(const std::string& folder, std::vector<std::string> devices)
{
    return PortSource{
        [folder] { return std::optional<std::string>(folder); },
        [devices] {
            std::vector<HardwarePort> ports;
            for (const std::string& d : devices)
                ports.push_back({d, "adapter " + d});
            return ports;
        },
        // The folder's sibling made-up sysfs: the machine's own console plays no part.
        (fs::path(folder).parent_path() / "sys").string(),
    };
}

// Builds the pins of one table row in a folder of its own, and keeps the terminals and held locks
// in being until the mapping has been read.
class Mapping : public ::testing::TestWithParam<MapRow> {
protected:
    PortsFolder Folder;
    std::vector<std::unique_ptr<Pty>> Ptys;
    // Plain descriptors with no owner object, so TearDown has to close them; closing one also
    // gives up its lock.
    std::vector<int> HeldLocks;

    void TearDown() override
    {
        for (int fd : HeldLocks)
            ::close(fd);
    }

    // Kinds that need no terminal return from the switch. The other three share the terminal
    // pinned below it: Terminal stops there, and the two lock kinds add a lock file named after
    // the entry, such as COM2.lock.
    void Make(int n, Pin kind)
    {
        const std::string entry = Folder.Path() + "/COM" + std::to_string(n);
        switch (kind) {
        case Pin::Missing:
            Folder.Pin(n, Folder.RuntimeDir() + "/nothing-here");
            return;
        case Pin::RegularFile: {
            const std::string file = Folder.RuntimeDir() + "/plain" + std::to_string(n);
            std::ofstream(file) << "x";
            Folder.Pin(n, file);
            return;
        }
        case Pin::Dangling:
            std::ofstream(entry) << "not a link";
            return;
        case Pin::Terminal:
        case Pin::Stale:
        case Pin::HeldLock:
            break;
        }
        Ptys.push_back(std::make_unique<Pty>());
        Folder.Pin(n, Ptys.back()->SlavePath());
        if (kind == Pin::Terminal)
            return;
        const int fd = ::open((entry + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // HeldLock keeps the descriptor open and Stale closes it at once, which leaves a lock file
        // without a holder. A flock belongs to the open file, not to the process, so another open
        // of the same file finds it taken even from within this test.
        if (kind == Pin::HeldLock) {
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            HeldLocks.push_back(fd);
        } else {
            ::close(fd);
        }
    }
};

TEST_P(Mapping, NumbersComeFromTheFolderThenFromTheHardware)
{
    const MapRow& row = GetParam();
    for (const auto& [n, kind] : row.pins)
        Make(n, kind);
    EXPECT_EQ(Summary(MapComPorts(Source(Folder.Path(), row.hardware))), row.expected);
}

// Each pin read from its own entry is the pin the table expects; a number the folder does not
// pin has none. Found by number, a pinned number is its pin and the hardware is never listed.
TEST_P(Mapping, EachPinIsReadFromItsEntryAlone)
{
    const MapRow& row = GetParam();
    for (const auto& [n, kind] : row.pins)
        Make(n, kind);
    const std::string sys = (fs::path(Folder.Path()).parent_path() / "sys").string();
    std::vector<ComPortInfo> pins;
    // Runs one past each end of the numbers a pin may have, 1 to 255. Counting upwards gives the
    // pins the same order as the expected text.
    for (int n = 0; n <= 256; ++n)
        if (const std::optional<ComPortInfo> pin = ReadPortsFolderPin(Folder.Path(), n, sys))
            pins.push_back(*pin);
    std::string expectedPins; // the pins of the expected mapping: its items without a device path
    // Keeps the items without a slash: "1=pin 2=/dev/ttyUSB0 3=pin" becomes "1=pin 3=pin". After
    // the last item, at is one past the end of the text and the loop stops.
    for (std::size_t at = 0; at < row.expected.size();) {
        std::size_t end = row.expected.find(' ', at);
        if (end == std::string::npos)
            end = row.expected.size();
        const std::string item = row.expected.substr(at, end - at);
        if (item.find('/') == std::string::npos)
            expectedPins += (expectedPins.empty() ? "" : " ") + item;
        at = end + 1;
    }
    EXPECT_EQ(Summary(pins), expectedPins);

    PortSource source = Source(Folder.Path(), row.hardware);
    int listed = 0;
    // The capture copies the old function before the assignment replaces it, so the wrapper calls
    // the original and not itself. listed is captured by reference and must outlive the calls.
    source.hardwarePorts = [inner = source.hardwarePorts, &listed] {
        ++listed;
        return inner();
    };
    for (const ComPortInfo& pin : pins) {
        const std::optional<ComPortInfo> found = FindComPort(source, pin.number);
        ASSERT_TRUE(found) << pin.number;
        EXPECT_EQ(found->device, pin.device);
        EXPECT_EQ(found->state, pin.state);
    }
    EXPECT_EQ(listed, 0);
}

// The digits in a device name are compared as numbers: ttyUSB2 gets 1 and ttyUSB10 gets 2, where
// text order would swap them. With 1 and 3 pinned, ttyUSB0 takes 2, ttyACM0 takes 4 and ttyS0
// takes 5. A pin that cannot be opened still uses up its number, so after three of those the first
// hardware port is 4.
INSTANTIATE_TEST_SUITE_P(
    Table, Mapping,
    ::testing::Values(
        MapRow{"nothing", {}, {}, ""},
        MapRow{"usb_then_acm_then_others_by_number",
               {},
               {"/dev/ttyS10", "/dev/ttyACM1", "/dev/ttyUSB10", "/dev/ttyS4", "/dev/ttyACM0", "/dev/ttyUSB2"},
               "1=/dev/ttyUSB2 2=/dev/ttyUSB10 3=/dev/ttyACM0 4=/dev/ttyACM1 5=/dev/ttyS4 6=/dev/ttyS10"},
        MapRow{"hardware_fills_the_gaps_the_folder_leaves",
               {{1, Pin::Terminal}, {3, Pin::Terminal}},
               {"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyS0"},
               "1=pin 2=/dev/ttyUSB0 3=pin 4=/dev/ttyACM0 5=/dev/ttyS0"},
        MapRow{"pins_beyond_nine_and_out_of_order",
               {{12, Pin::Terminal}, {2, Pin::Terminal}},
               {"/dev/ttyUSB0"},
               "1=/dev/ttyUSB0 2=pin 12=pin"},
        MapRow{"a_pin_keeps_its_number_when_it_cannot_be_opened",
               {{1, Pin::Missing}, {2, Pin::RegularFile}, {3, Pin::Dangling}},
               {"/dev/ttyUSB0"},
               "1=pin! 2=pin! 3=pin! 4=/dev/ttyUSB0"},
        MapRow{"a_lock_nobody_holds_makes_the_pin_stale",
               {{1, Pin::Stale}, {2, Pin::HeldLock}},
               {"/dev/ttyUSB0"},
               "1=pin! 2=pin 3=/dev/ttyUSB0"},
        MapRow{"the_same_device_twice_counts_once",
               {},
               {"/dev/ttyUSB0", "/dev/ttyUSB0"},
               "1=/dev/ttyUSB0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MappingNames, OnlyEntriesNamedCOMnWithNOneTo255PinANumber)
{
    PortsFolder folder;
    Pty pty;
    // Each name links to a terminal that exists, so a name that gives no port was turned down for
    // the name itself: out of range, a leading zero, the wrong case, or something other than
    // digits after COM.
    for (const char* name : {"COM0", "COM01", "COM256", "COMx", "com3", "COM", "COM7.lock", "COM4x", "COM255"})
        ASSERT_EQ(::symlink(pty.SlavePath().c_str(), (folder.Path() + "/" + name).c_str()), 0) << name;
    EXPECT_EQ(Summary(MapComPorts(Source(folder.Path(), {}))), "255=pin");
}

TEST(MappingNames, APinnedTargetIsTheDeviceAndIsNotNumberedAgainAsHardware)
{
    PortsFolder folder;
    Pty pty;
    folder.Pin(4, pty.SlavePath());
    // The pinned terminal is also listed as hardware. Were it numbered again, it would take a
    // second number besides 4.
    const std::vector<ComPortInfo> map = MapComPorts(Source(folder.Path(), {pty.SlavePath(), "/dev/ttyUSB0"}));
    ASSERT_EQ(Summary(map), "1=/dev/ttyUSB0 4=pin");
    EXPECT_EQ(map[1].device, pty.SlavePath());
    EXPECT_EQ(map[0].description, "adapter /dev/ttyUSB0");
    const std::optional<ComPortInfo> found = FindComPort(Source(folder.Path(), {}), 4);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->device, pty.SlavePath());
    // Number 1 was a hardware port in the map above; with no hardware listed and no pin for it,
    // nothing is found.
    EXPECT_FALSE(FindComPort(Source(folder.Path(), {}), 1));
}

TEST(MappingNames, APinThroughAProcesssDescriptorIsDescribedByTheTerminalBehindIt)
{
    PortsFolder folder;
    Pty pty;
    const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string viaProc = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
    folder.Pin(2, viaProc);
    // Read while fd is still open, because the entry under /proc disappears when the descriptor is
    // closed and the pin would then lead nowhere.
    const std::vector<ComPortInfo> map = MapComPorts(Source(folder.Path(), {}));
    ::close(fd);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].device, viaProc);
    EXPECT_EQ(map[0].description, pty.SlavePath());
}

// ---- A folder that is not safe is not read ----------------------------------------------

struct FolderRow {
    const char* name;
    mode_t mode;
    uid_t owner; // 0: ourselves
    bool symlinked;
    std::string expected;
    const char* why; // the reason it is ignored, as zuv-ctl ports names it; empty when read
};

class UnsafeFolder : public ::testing::TestWithParam<FolderRow> {};

// Starts from a folder with one good pin and changes its mode, owner or path as the row says. An
// ignored folder shows in the numbers: ttyUSB0 gets 1 when the pin is not read and 2 when it is.
TEST_P(UnsafeFolder, IsIgnored)
{
    const FolderRow& row = GetParam();
    PortsFolder folder;
    Pty pty;
    folder.Pin(1, pty.SlavePath());
    ASSERT_EQ(::chmod(folder.Path().c_str(), row.mode), 0);
    // Giving a folder to another user needs privilege on Linux, so the row with an owner depends
    // on a run that has it.
    if (row.owner != 0) {
        ASSERT_EQ(::lchown(folder.Path().c_str(), row.owner, static_cast<gid_t>(-1)), 0);
    }
    std::string path = folder.Path();
    if (row.symlinked) {
        // The link leads to a folder that would be accepted by its own path, so the link alone is
        // the reason for the refusal.
        path = folder.RuntimeDir() + "/via-link";
        ASSERT_EQ(::symlink(folder.Path().c_str(), path.c_str()), 0);
    }
    EXPECT_EQ(Summary(MapComPorts(Source(path, {"/dev/ttyUSB0"}))), row.expected);
    // The same text is expected from the check of a path and, once the source is installed, from
    // the platform's own report. It names the path as given, so for a link it is the link and not
    // its target.
    const std::string why = *row.why ? "the ports folder " + path + " is ignored: " + row.why : "";
    EXPECT_EQ(PortsFolderProblem(path), why);
    InstallPortSource(Source(path, {}));
    EXPECT_EQ(PlatformPinsIgnored(), why);
    // An absent folder gives no reason. Installing it also replaces the row's source, so the
    // report must follow the new source and not keep the earlier answer.
    InstallPortSource(Source(folder.Path() + "/absent", {}));
    EXPECT_EQ(PlatformPinsIgnored(), "");
}

// Write permission decides, not read: in 0755 the others have 5, read and search, and the folder
// is used. In 0770 the group has 7, and in 0703 the others have 3, write and search, so both are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Table, UnsafeFolder,
    ::testing::Values(FolderRow{"private", 0700, 0, false, "1=pin 2=/dev/ttyUSB0", ""},
                      FolderRow{"readable_by_others", 0755, 0, false, "1=pin 2=/dev/ttyUSB0", ""},
                      FolderRow{"writable_by_group", 0770, 0, false, "1=/dev/ttyUSB0", "others may write to it"},
                      FolderRow{"writable_by_others", 0703, 0, false, "1=/dev/ttyUSB0", "others may write to it"},
                      FolderRow{"owned_by_someone_else", 0700, 65534, false, "1=/dev/ttyUSB0", "it belongs to another user"},
                      FolderRow{"a_link_to_a_folder", 0700, 0, true, "1=/dev/ttyUSB0", "it is a symbolic link, not a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MappingNames, NumbersPinnedToNothingKeepHardwareOutOfTheProbedRange)
{
    PortsFolder folder;
    Pty pty;
    folder.Pin(3, pty.SlavePath());
    // Number 3 was pinned first and keeps its terminal when the range 1 to 9 is filled, as the
    // expected text shows.
    folder.PinMissing(1, 9);
    EXPECT_EQ(Summary(MapComPorts(Source(folder.Path(), {"/dev/ttyS0"}))),
              "1=pin! 2=pin! 3=pin 4=pin! 5=pin! 6=pin! 7=pin! 8=pin! 9=pin! 10=/dev/ttyS0");
}

// A range whose numbers the folder all pins is the pins alone: the hardware ports, which
// could have no number there, are not listed at all. One free number in the range brings them
// in, numbered as the whole mapping numbers them.
TEST(MappingRange, HardwareIsListedOnlyWhenANumberInTheRangeIsFree)
{
    PortsFolder folder;
    Pty pty;
    folder.Pin(3, pty.SlavePath());
    folder.PinMissing(1, 2);
    folder.PinMissing(4, 9);
    int listed = 0;
    PortSource source = Source(folder.Path(), {"/dev/ttyS0", "/dev/ttyUSB0"});
    source.hardwarePorts = [inner = source.hardwarePorts, &listed] {
        ++listed;
        return inner();
    };
    EXPECT_EQ(Summary(MapComPortRange(source, 1, 9)), "1=pin! 2=pin! 3=pin 4=pin! 5=pin! 6=pin! 7=pin! 8=pin! 9=pin!");
    EXPECT_EQ(Summary(MapComPortRange(source, 3, 3)), "3=pin");
    EXPECT_EQ(listed, 0);
    // ttyUSB0 gets 10 although ttyS0 is listed before it, since USB ports are numbered first.
    EXPECT_EQ(Summary(MapComPortRange(source, 1, 10)), "1=pin! 2=pin! 3=pin 4=pin! 5=pin! 6=pin! 7=pin! 8=pin! 9=pin! 10=/dev/ttyUSB0");
    EXPECT_EQ(Summary(MapComPortRange(source, 10, 255)), "10=/dev/ttyUSB0 11=/dev/ttyS0");
    // One listing for each of the two ranges that reach past 9; the two ranges before them added
    // none.
    EXPECT_EQ(listed, 2);
}

// The product's console list, read from sysfs without listing the machine's ttys: the active
// consoles that have a device behind them and a UART (a virtual terminal has no device; a
// port whose UART type is unknown has no hardware). The withheld ports come from it then,
// and say what they say when found among the hardware ports.
TEST(MappingRange, WithheldConsolesComeFromTheConsoleList)
{
    PortsFolder sys; // a made-up sysfs
    const std::string tty = sys.Path() + "/class/tty/";
    // The directories come first because opening a file for writing does not create its folder.
    // tty0 gets no device entry, which is what rules it out below.
    for (const char* dir : {"console", "tty0", "ttyS1/device", "ttyS2/device"})
        fs::create_directories(tty + dir);
    // Of the three active names, tty0 drops out for having no device and ttyS2 for its type 0,
    // which leaves ttyS1 with type 4.
    std::ofstream(tty + "console/active") << "tty0 ttyS1 ttyS2\n";
    std::ofstream(tty + "ttyS1/type") << "4\n";
    std::ofstream(tty + "ttyS2/type") << "0\n";
    const PortSource product = DefaultPortSource();
    ASSERT_TRUE(product.consolePorts);
    const std::vector<HardwarePort> consoles = product.consolePorts(sys.Path());
    ASSERT_EQ(consoles.size(), 1u);
    EXPECT_EQ(consoles[0].device, "/dev/ttyS1");

    PortsFolder folder;
    folder.PinMissing(1, 9);
    PortSource source = Source(folder.Path(), {"/dev/ttyS1", "/dev/ttyUSB0"});
    // Replaces the root that Source set, so that the withheld ports are worked out from the
    // console list made above.
    source.sysRoot = sys.Path();
    const std::vector<ComPortInfo> fromHardware = WithheldComPorts(source);
    // From here a listing of the hardware fails the test, so the second result has to come from
    // consolePorts. The first call ran before that function was set and had to use the hardware
    // list.
    source.hardwarePorts = [] {
        ADD_FAILURE() << "the hardware ports were listed";
        return std::vector<HardwarePort>{};
    };
    source.consolePorts = product.consolePorts;
    const std::vector<ComPortInfo> fromConsoles = WithheldComPorts(source);
    ASSERT_EQ(fromHardware.size(), 1u);
    ASSERT_EQ(fromConsoles.size(), 1u);
    for (const ComPortInfo& w : {fromHardware[0], fromConsoles[0]}) {
        EXPECT_EQ(w.device, "/dev/ttyS1");
        EXPECT_EQ(w.state, PortState::Console);
        // A withheld port is reported without a COM number, shown as 0.
        EXPECT_EQ(w.number, 0);
    }
}

TEST(UnsafeFolder, AMissingFolderOrNoneGivesTheHardwareAlone)
{
    PortsFolder folder;
    EXPECT_EQ(Summary(MapComPorts(Source(folder.Path() + "/absent", {"/dev/ttyACM0"}))), "1=/dev/ttyACM0");
    // Here the source names no folder at all, unlike the line above, where it names one that does
    // not exist.
    PortSource none{[] { return std::optional<std::string>(); }, [] { return std::vector<HardwarePort>{}; }};
    EXPECT_EQ(Summary(MapComPorts(none)), "");
}

// ---- Phantom ports and the standard folder --------------------------------------------------

TEST(Phantoms, APortWhoseUartTypeIsUnknownHasNoHardware)
{
    PortsFolder sys; // a made-up /sys/class/tty
    struct Row {
        const char* name;
        const char* type; // nullptr: no type attribute
        bool phantom;
    };
    // A type of 0 is the one value here that marks a phantom. A missing type file or an empty one
    // does not, so an adapter such as ttyUSB0 without the attribute still counts as hardware.
    const Row rows[] = {{"ttyS0", "0\n", true},     {"ttyS1", "4\n", false}, {"ttyUSB0", nullptr, false},
                        {"ttyAMA0", "91\n", false}, {"ttyS2", "", false}};
    for (const Row& r : rows) {
        fs::create_directories(sys.Path() + "/" + r.name);
        if (r.type)
            std::ofstream(sys.Path() + "/" + r.name + "/type") << r.type;
    }
    for (const Row& r : rows)
        EXPECT_EQ(HasNoHardware(r.name, sys.Path()), r.phantom) << r.name;
    EXPECT_FALSE(HasNoHardware("ttyS9", sys.Path()));
    // A name with a path step in it gets the same answer as a port that is not there.
    EXPECT_FALSE(HasNoHardware("../ttyS0", sys.Path()));
}

TEST(StandardFolder, FollowsTheRuntimeDirectory)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may change or free the text that getenv pointed to. Afterwards saved
    // serves just to tell whether the variable was set.
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(DefaultPortsFolder(), "/run/user/1234/zuv");
    ::setenv("XDG_RUNTIME_DIR", "", 1);
    // An empty value is treated like an unset one: both fall back to a folder under /tmp that
    // carries the user's number.
    EXPECT_EQ(DefaultPortsFolder(), "/tmp/zuv-" + std::to_string(::getuid()));
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(DefaultPortsFolder(), "/tmp/zuv-" + std::to_string(::getuid()));
    // If the variable was not set at the start, the unsetenv above has already put that state
    // back.
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

} // namespace
} // namespace zuv
