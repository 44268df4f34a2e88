#pragma once
// COM numbers on Linux: which device stands behind COMn.
//
// 1. The ports folder: $XDG_RUNTIME_DIR/zuv/, or /tmp/zuv-<uid>/ when XDG_RUNTIME_DIR is unset.
//    A folder not owned by the user, or writable by group or others, is ignored.
//    An entry COMn (a symbolic link) pins the number n to its target, whatever the target is.
//    The number is taken but cannot be opened when the target is missing or is not a terminal,
//    or when a lock file COMn.lock lies beside it that no process holds locked (a stale entry
//    left by a program that died).
// 2. The machine's serial ports with hardware take the numbers the folder leaves free, from 1
//    upwards: USB serial adapters (ttyUSB*), then USB CDC-ACM devices (ttyACM*), then the other
//    ports with hardware (ttyS*, ttyAMA*, ...), by device number within each group. Device nodes
//    without hardware get no number.
// The mapping is worked out afresh on every call.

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

// One COM number and what stands behind it.
struct ComPortInfo {
    int number = 0;          // the n of COMn, 1 and up
    std::string device;      // the device path that an open uses
    std::string description; // adapter description where known, else empty
    bool pinned = false;     // true when the entry comes from the ports folder
    bool openable = true;    // false for a pinned entry whose target is missing, not a terminal, or stale
};

// Where the mapping takes its inputs from. The product uses DefaultPortSource(); tests inject
// their own folder and hardware list.
struct PortSource {
    // The ports folder to read, or nullopt for none.
    std::function<std::optional<std::string>()> portsFolder;
    // The machine's serial ports that have hardware, in any order.
    std::function<std::vector<HardwarePort>()> hardwarePorts;
};

// The product's inputs: the standard ports folder and the machine's hardware ports.
PortSource DefaultPortSource();

// The standard ports folder path for this user (it may not exist). Never fails.
std::string DefaultPortsFolder();

// Works out the whole mapping from the given inputs, ordered by number. Never fails: an
// unreadable or unsafe folder counts as empty.
std::vector<ComPortInfo> MapComPorts(const PortSource& source);

// The entry for COMn, or nullopt when no device has that number.
std::optional<ComPortInfo> FindComPort(const PortSource& source, int number);

// The ports folder's pins alone, ordered by number. Empty when Folder is missing or unsafe
// (not a directory, not owned by this user, or writable by group or others).
std::vector<ComPortInfo> ReadPortsFolder(const std::string& Folder);

// True when the kernel reports the tty Name (e.g. "ttyS3") as a serial port with no UART
// behind it (its "type" attribute under SysClassTty is 0). Nothing is opened. False when
// nothing is known.
bool HasNoHardware(const std::string& Name, const std::string& SysClassTty = "/sys/class/tty");

} // namespace zuv
