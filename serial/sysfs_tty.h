#pragma once
// What the Linux kernel tells about terminals through sysfs, read under a root folder that
// tests replace with a made-up tree ("/sys" in the product). Nothing here opens a device.

#include "serial/port_state.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace zuv {

inline constexpr const char* kSysRoot = "/sys";

// The names of the active consoles (e.g. "tty0", "ttyS0"), from
// <SysRoot>/class/tty/console/active. Empty when that cannot be read.
std::vector<std::string> ActiveConsoles(const std::string& SysRoot);

// True when Device is the machine's console: one of the active consoles (by name or by device
// number), or one of the console aliases /dev/console and /dev/tty, or /dev/ptmx. A path that
// does not exist is judged by its name alone. Nothing is opened.
bool IsConsole(const std::string& Device, const std::string& SysRoot);

// Whether Device may be opened as a serial line, judged without opening it: Missing when it
// does not exist, NotATerminal unless it is a character device of the tty class
// (<SysRoot>/dev/char/MAJ:MIN/subsystem names "tty", or it is a pseudo-terminal slave, which
// sysfs does not list) or when it is /dev/ptmx, Console when IsConsole, else Ok.
PortState CheckTerminal(const std::string& Device, const std::string& SysRoot);

// CheckTerminal for a device already found, from its stat (St) and the last element of its
// resolved path (Name): what an open judges on the descriptor it holds, so that no second
// look-up of a path can differ from what is opened.
PortState CheckTerminalNode(const struct stat& St, const std::string& Name, const std::string& SysRoot);

// True for the device numbers of /dev/tty, /dev/console and /dev/ptmx: aliases that stand for
// another terminal, or a multiplexer that makes a new one. No serial line is reached through
// them, whoever names them.
bool IsConsoleAlias(dev_t Rdev);

// The name of Device's group when that group may read and write it (so that joining it lets
// a user open the device); empty otherwise, or when Device cannot be looked at.
std::string DeviceAccessGroup(const std::string& Device);

// True when the kernel reports the tty Name (e.g. "ttyS3") as a serial port with no UART
// behind it (its "type" attribute under SysClassTty is 0). False when nothing is known.
bool HasNoHardware(const std::string& Name, const std::string& SysClassTty = std::string(kSysRoot) + "/class/tty");

} // namespace zuv
