#include "serial/port_map.h"

#include "common/unique_fd.h"

#include <QList>
#include <QSerialPortInfo>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace zuv {

namespace {

constexpr int kHighestNumber = 255; // a port number is one byte
constexpr std::string_view kEntryPrefix = "COM";
constexpr std::string_view kLockSuffix = ".lock";

// The n of an entry name "COMn" (decimal, no leading zero, 1..255), or 0.
int EntryNumber(std::string_view name)
{
    if (name.substr(0, kEntryPrefix.size()) != kEntryPrefix)
        return 0;
    const std::string_view digits = name.substr(kEntryPrefix.size());
    if (digits.empty() || digits.size() > 3 || digits[0] == '0')
        return 0;
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 1 || n > kHighestNumber)
        return 0;
    return n;
}

// A lock file beside an entry that no process holds is stale. One we cannot look into counts
// as held: the folder is ours, so that is someone's live lock.
bool StaleLockFile(const std::string& lockPath)
{
    struct stat st {};
    if (::lstat(lockPath.c_str(), &st) != 0)
        return false;
    const UniqueFd fd(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.Valid())
        return false;
    return ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0; // our probe lock goes with the descriptor
}

// Why a ports folder must not be read, or nullptr when it may. Only a folder that this user
// alone may change is trusted with the numbers it pins.
const char* FolderProblem(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link, not a folder";
    if (!S_ISDIR(st.st_mode))
        return "it is not a folder";
    if (st.st_uid != ::geteuid())
        return "it belongs to another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "others may write to it";
    return nullptr;
}

bool FolderIsSafe(const std::string& folder)
{
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && FolderProblem(st) == nullptr;
}

std::string Resolved(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> r(::realpath(path.c_str(), nullptr), &std::free);
    return r ? std::string(r.get()) : std::string();
}

// "ttyUSB12" -> ("ttyUSB", 12); a name without trailing digits has number -1.
std::pair<std::string, long> SplitName(const std::string& device)
{
    std::string name = device.substr(device.rfind('/') + 1);
    std::size_t i = name.size();
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9')
        --i;
    long number = -1;
    if (i < name.size() && name.size() - i < 10)
        number = std::strtol(name.c_str() + i, nullptr, 10);
    return {name.substr(0, i), number};
}

PortSource& InstalledSource()
{
    static PortSource source = DefaultPortSource();
    return source;
}

int GroupRank(const std::string& prefix)
{
    if (prefix == "ttyUSB")
        return 0;
    if (prefix == "ttyACM")
        return 1;
    return 2;
}

// What a ports-folder entry leads to. The console is allowed here: the user pinned it.
PortState PinState(const std::string& entry, bool isLink, const std::string& sysRoot)
{
    if (!isLink)
        return PortState::NotATerminal;
    const PortState target = CheckTerminal(entry, sysRoot);
    if (target == PortState::Missing)
        return PortState::StaleLink;
    if (target != PortState::Ok && target != PortState::Console)
        return target;
    return StaleLockFile(entry + std::string(kLockSuffix)) ? PortState::StaleLink : PortState::Ok;
}

// The pin of the entry Name (COMn, n = Number) of Folder: its target and what it leads to.
ComPortInfo PinOf(const std::string& Folder, const std::string& Name, int Number, const std::string& SysRoot)
{
    const std::string entry = Folder + "/" + Name;
    ComPortInfo info;
    info.number = Number;
    info.pinned = true;
    info.device = entry;
    char target[4096];
    const ssize_t n = ::readlink(entry.c_str(), target, sizeof target - 1);
    if (n > 0) {
        info.device.assign(target, static_cast<std::size_t>(n));
        if (info.device[0] != '/')
            info.device = Folder + "/" + info.device;
    }
    info.state = PinState(entry, n > 0, SysRoot);
    // A pin made through a process's own descriptor (/proc/PID/fd/N) opens through it, so
    // it dies with that process; the user is shown the terminal it stands for.
    if (info.device.rfind("/proc/", 0) == 0)
        info.description = Resolved(info.device);
    return info;
}

} // namespace

std::string DefaultPortsFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/zuv";
    return "/tmp/zuv-" + std::to_string(::getuid());
}

PortSource DefaultPortSource()
{
    PortSource source;
    source.portsFolder = [] { return std::optional<std::string>(DefaultPortsFolder()); };
    source.hardwarePorts = [] {
        std::vector<HardwarePort> ports;
        const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
        for (const QSerialPortInfo& info : infos) {
            const std::string name = info.portName().toStdString();
            if (HasNoHardware(name))
                continue;
            ports.push_back({info.systemLocation().toStdString(), info.description().toStdString()});
        }
        return ports;
    };
    // What QSerialPortInfo would list of the consoles: a tty with a device behind it in sysfs,
    // and a UART where the kernel reports one.
    source.consolePorts = [](const std::string& sysRoot) {
        std::vector<HardwarePort> ports;
        for (const std::string& name : ActiveConsoles(sysRoot)) {
            struct stat st {};
            if (::stat((sysRoot + "/class/tty/" + name + "/device").c_str(), &st) != 0 ||
                HasNoHardware(name, sysRoot + "/class/tty"))
                continue;
            ports.push_back({"/dev/" + name, {}});
        }
        return ports;
    };
    return source;
}

std::string PortsFolderProblem(const std::string& Folder)
{
    struct stat st {};
    if (::lstat(Folder.c_str(), &st) != 0)
        return {};
    const char* problem = FolderProblem(st);
    return problem ? "the ports folder " + Folder + " is ignored: " + problem : std::string();
}

std::vector<ComPortInfo> ReadPortsFolder(const std::string& Folder, const std::string& SysRoot)
{
    std::vector<ComPortInfo> pins;
    if (!FolderIsSafe(Folder))
        return pins;
    struct DirCloser {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, DirCloser> dir(::opendir(Folder.c_str()));
    if (!dir)
        return pins;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (const int number = EntryNumber(name); number != 0)
            pins.push_back(PinOf(Folder, name, number, SysRoot));
    }
    std::sort(pins.begin(), pins.end(), [](const ComPortInfo& a, const ComPortInfo& b) { return a.number < b.number; });
    return pins;
}

std::vector<ComPortInfo> MapComPorts(const PortSource& Source)
{
    std::vector<ComPortInfo> map;
    if (Source.portsFolder)
        if (const std::optional<std::string> folder = Source.portsFolder())
            map = ReadPortsFolder(*folder, Source.sysRoot);

    std::set<int> taken;
    std::set<std::string> pinnedDevices;
    for (const ComPortInfo& pin : map) {
        taken.insert(pin.number);
        const std::string real = Resolved(pin.device);
        if (!real.empty())
            pinnedDevices.insert(real);
    }

    std::vector<HardwarePort> hardware;
    if (Source.hardwarePorts)
        hardware = Source.hardwarePorts();
    auto key = [](const HardwarePort& p) {
        auto [prefix, number] = SplitName(p.device);
        const int rank = GroupRank(prefix);
        return std::make_tuple(rank, rank == 2 ? prefix : std::string(), number, p.device);
    };
    std::stable_sort(hardware.begin(), hardware.end(),
                     [&key](const HardwarePort& a, const HardwarePort& b) { return key(a) < key(b); });

    int next = 1;
    std::set<std::string> seen;
    for (const HardwarePort& port : hardware) {
        if (port.device.empty() || !seen.insert(port.device).second)
            continue;
        // A device that the folder pins keeps only its pinned number.
        const std::string real = Resolved(port.device);
        if (!real.empty() && pinnedDevices.count(real))
            continue;
        if (IsConsole(port.device, Source.sysRoot))
            continue; // withheld: never offered, never probed

        while (taken.count(next))
            ++next;
        if (next > kHighestNumber)
            break;
        ComPortInfo info;
        info.number = next;
        info.device = port.device;
        info.description = port.description;
        taken.insert(next);
        map.push_back(std::move(info));
    }
    std::sort(map.begin(), map.end(), [](const ComPortInfo& a, const ComPortInfo& b) { return a.number < b.number; });
    return map;
}

std::vector<ComPortInfo> MapComPortRange(const PortSource& Source, int First, int Last)
{
    std::vector<ComPortInfo> pins;
    if (Source.portsFolder)
        if (const std::optional<std::string> folder = Source.portsFolder())
            pins = ReadPortsFolder(*folder, Source.sysRoot);
    std::set<int> pinned;
    for (const ComPortInfo& pin : pins)
        pinned.insert(pin.number);
    bool allPinned = true;
    for (int n = std::max(First, 1); n <= std::min(Last, kHighestNumber) && allPinned; ++n)
        allPinned = pinned.count(n) > 0;
    std::vector<ComPortInfo> range = allPinned ? std::move(pins) : MapComPorts(Source);
    range.erase(std::remove_if(range.begin(), range.end(),
                               [&](const ComPortInfo& i) { return i.number < First || i.number > Last; }),
                range.end());
    return range;
}

std::vector<ComPortInfo> WithheldComPorts(const PortSource& Source)
{
    std::vector<ComPortInfo> withheld;
    if (!Source.consolePorts && !Source.hardwarePorts)
        return withheld;
    const std::vector<HardwarePort> consoles =
        Source.consolePorts ? Source.consolePorts(Source.sysRoot) : Source.hardwarePorts();
    // A console that the user pinned has its number; it is not withheld.
    std::set<std::string> seen;
    if (Source.portsFolder)
        if (const std::optional<std::string> folder = Source.portsFolder())
            for (const ComPortInfo& pin : ReadPortsFolder(*folder, Source.sysRoot))
                if (const std::string real = Resolved(pin.device); !real.empty())
                    seen.insert(real);
    for (const HardwarePort& port : consoles) {
        if (port.device.empty() || !IsConsole(port.device, Source.sysRoot))
            continue;
        const std::string real = Resolved(port.device);
        if (!seen.insert(real.empty() ? port.device : real).second)
            continue;
        ComPortInfo info;
        info.device = port.device;
        info.description = port.description;
        info.state = PortState::Console;
        withheld.push_back(std::move(info));
    }
    return withheld;
}

void InstallPortSource(PortSource Source)
{
    InstalledSource() = std::move(Source);
}

const PortSource& InstalledPortSource()
{
    return InstalledSource();
}

std::optional<ComPortInfo> ReadPortsFolderPin(const std::string& Folder, int Number, const std::string& SysRoot)
{
    if (Number < 1 || Number > kHighestNumber || !FolderIsSafe(Folder))
        return std::nullopt;
    const std::string name = std::string(kEntryPrefix) + std::to_string(Number);
    struct stat st {};
    if (::lstat((Folder + "/" + name).c_str(), &st) != 0)
        return std::nullopt;
    return PinOf(Folder, name, Number, SysRoot);
}

std::optional<ComPortInfo> FindComPort(const PortSource& Source, int Number)
{
    // A pinned number is the pin, whatever the hardware: its entry alone is read, and neither
    // the other pins nor the machine's ports are looked at.
    if (Source.portsFolder)
        if (const std::optional<std::string> folder = Source.portsFolder())
            if (std::optional<ComPortInfo> pin = ReadPortsFolderPin(*folder, Number, Source.sysRoot))
                return pin;
    for (ComPortInfo& info : MapComPorts(Source))
        if (info.number == Number)
            return std::move(info);
    return std::nullopt;
}

} // namespace zuv
