#pragma once
// COM numbers on Linux: which device stands behind COMn.
//
// 1. The ports folder: $XDG_RUNTIME_DIR/zuv/, or /tmp/zuv-<uid>/ when XDG_RUNTIME_DIR is unset.
//    A folder not owned by the user, or writable by group or others, is ignored.
//    An entry COMn (a symbolic link) pins the number n to its target. The number is taken but
//    cannot be opened when the target is missing or is not a terminal (/dev/null, a watchdog,
//    /dev/ptmx: judged from sysfs, nothing is opened), or when a lock file COMn.lock lies
//    beside it that no process holds locked (a stale entry left by a program that died).
//    A user may pin the console here by hand; nothing else offers it.
// 2. The machine's serial ports with hardware take the numbers the folder leaves free, from 1
//    upwards: USB serial adapters (ttyUSB*), then USB CDC-ACM devices (ttyACM*), then the other
//    ports with hardware (ttyS*, ttyAMA*, ...), by device number within each group. Device nodes
//    without hardware get no number, and neither does an active console (every name in
//    /sys/class/tty/console/active) nor /dev/console, /dev/tty or /dev/ptmx: a serial console
//    is withheld, so the panel never writes onto it.
// The mapping is worked out afresh on every call.

#include "serial/com_port_info.h"
#include "serial/sysfs_tty.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zuv {

// A serial port of the machine, as the enumeration reports it (nothing is opened).
struct HardwarePort {
    std::string device;      // e.g. "/dev/ttyUSB0"
    std::string description; // e.g. "FT232R USB UART", may be empty
};

// Where the mapping takes its inputs from. The product uses DefaultPortSource(); tests inject
// their own folder and hardware list.
struct PortSource {
    // The ports folder to read, or nullopt for none.
    std::function<std::optional<std::string>()> portsFolder;
    // The machine's serial ports that have hardware, in any order.
    std::function<std::vector<HardwarePort>()> hardwarePorts;
    // The root of sysfs, where the console list and the device classes are read.
    std::string sysRoot = kSysRoot;
    // Those of the hardware ports that are an active console (under the sysfs root given),
    // found without listing the others: the console list is short, the machine's ttys are
    // many. Unset: looked for among hardwarePorts().
    std::function<std::vector<HardwarePort>(const std::string& SysRoot)> consolePorts{};
};

// The product's inputs: the standard ports folder and the machine's hardware ports.
PortSource DefaultPortSource();

// The hardware ports that get no number because they are an active console (or a console
// alias) and the ports folder does not pin them, each with number 0 and state Console.
std::vector<ComPortInfo> WithheldComPorts(const PortSource& Source);

// Replaces the inputs of the mapping for this process (tests inject a folder, a hardware list
// and a sysfs). The product never calls this; the default is DefaultPortSource().
void InstallPortSource(PortSource Source);

// The inputs in use by this process.
const PortSource& InstalledPortSource();

// The standard ports folder path for this user (it may not exist). Never fails.
std::string DefaultPortsFolder();

// Works out the whole mapping from the given inputs, ordered by number. Never fails: an
// unreadable or unsafe folder counts as empty.
std::vector<ComPortInfo> MapComPorts(const PortSource& Source);

// The entries of the mapping numbered First to Last, as MapComPorts gives them. The hardware
// ports are listed only when a number in that range is not pinned by the folder (otherwise
// none of them could have one there).
std::vector<ComPortInfo> MapComPortRange(const PortSource& Source, int First, int Last);

// The entry for COMn, or nullopt when no device has that number. A number the folder pins is
// found from its entry alone; the hardware ports are listed only for one it does not pin.
std::optional<ComPortInfo> FindComPort(const PortSource& Source, int Number);

// Why Folder is ignored, as one line naming it ("the ports folder '/run/user/1000/zuv' is
// ignored: others may write to it"); empty when it is safe or does not exist.
std::string PortsFolderProblem(const std::string& Folder);

// The ports folder's pins alone, ordered by number, with each target judged under SysRoot.
// Empty when Folder is missing or unsafe (not a directory, not owned by this user, or
// writable by group or others).
std::vector<ComPortInfo> ReadPortsFolder(const std::string& Folder, const std::string& SysRoot = kSysRoot);

// The pin of COMn alone, as ReadPortsFolder gives it, read from the entry COMn without listing
// the folder; nullopt when the folder has no such entry, or is missing or unsafe.
std::optional<ComPortInfo> ReadPortsFolderPin(const std::string& Folder, int Number,
                                              const std::string& SysRoot = kSysRoot);

} // namespace zuv
