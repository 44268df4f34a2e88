#pragma once
// zuv-ctl ports: the probed COM numbers as a table for people or as JSON for scripts, and the
// one-line reason for a port that cannot be opened.

#include "serial/port_probe.h"

#include <string>
#include <string_view>
#include <vector>

namespace zuv {

// What State means for the user, with the cure where there is one: "ok", "busy: another
// program has it open", "permission denied: ... the dialout group ...", ... Never fails.
std::string PortReason(PortState State);

// PortReason for a probed port: a port this user may not open names the group that would let
// them (the device's own, "dialout" for Debian's serial ports), or says that it belongs to
// another user when no group would. Never fails.
std::string PortReason(const PortProbe& Probe);

// Text as a message names a value or a device: as given (control characters shown as '?') when
// it is short, else quoted and cut as Quoted does it (common/quoting.h). Never fails.
std::string ShownText(std::string_view Text);

// One line per probe: "COM1  /dev/ttyUSB0  ok", the console as "-"; with description where
// known. "no serial port found" when Probes is empty.
std::string PortListText(const std::vector<PortProbe>& Probes);

// A JSON array with one object per probe: name ("COM1", null for a withheld device), number,
// device, description, pinned, openable, state (PortStateText) and reason (PortReason). A device
// or description that is not UTF-8 has each byte that is not part of UTF-8 written as U+FFFD,
// and its exact bytes in hexadecimal beside it (device_hex, description_hex).
std::string PortListJson(const std::vector<PortProbe>& Probes);

} // namespace zuv
