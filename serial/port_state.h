#pragma once
// Why a serial port can or cannot be opened at this moment: the answer of the port probe
// (serial/port_probe.h) and of every open through the serial operations.

#include <string_view>

namespace zuv {

enum class PortState {
    Ok,               // it can be opened now
    Busy,             // another program (or this one) has it open
    LockFile,         // a live process holds the lock file of the serial lock convention
    PermissionDenied, // the user may not open it (on Linux: not a member of the dialout group)
    StaleLink,        // a ports-folder entry whose target is gone or whose owner has died
    Missing,          // no device stands behind the number, or the device has gone
    NotATerminal,     // the device is not a serial line (e.g. /dev/null, a watchdog, /dev/ptmx)
    Console,          // the device is the machine's console (never offered on its own)
};

// A short lower-case text for State: "ok", "busy", "lock file", "permission denied",
// "stale link", "missing", "not a terminal", "console". Never fails.
std::string_view PortStateText(PortState State);

} // namespace zuv
