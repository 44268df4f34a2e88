#pragma once
// The port probe: which serial ports can be opened right now, and for each one that cannot,
// a plain reason why. The port dialog offers the ports it finds openable; `zuv-ctl ports`
// lists them all with their reasons.
//
// A probe opens a port exclusively, as the panel would, and closes it at once; its settings
// are neither read nor changed and nothing is written. It never opens what the mapping
// already knows to be unusable (a stale link, a missing device, something that is not a
// terminal such as /dev/null, /dev/zero, a watchdog or /dev/ptmx), nor the machine's console.
// A port that this process holds open reads Busy.
//
//   for (const PortProbe& p : ProbePorts())
//       std::printf("COM%d %s %s\n", p.number, p.device.c_str(), PortStateText(p.state).data());

#include "serial/com_port_info.h"
#include "serial/port_state.h"

#include <string>
#include <vector>

namespace zuv {

// One probed port: its place in the mapping and what the probe found.
struct PortProbe {
    int number = 0;          // the n of COMn; 0 for a device that gets no number
    std::string device;      // the device behind it (empty when nothing stands behind it)
    std::string description; // adapter description where known, else empty
    bool pinned = false;     // the user assigned the number (the ports folder)
    PortState state = PortState::Missing;
};

// Probes every COM number of the mapping from First to Last, ordered by number, then lists
// with number 0 and state Console the serial devices that are withheld from the mapping as
// the machine's console (they are not opened). Never fails; leaves no port open.
std::vector<PortProbe> ProbePorts(int First = 1, int Last = 255);

// Probes COM<Number>: state Missing (and no device) when nothing has that number.
PortProbe ProbeComPort(int Number);

// Probes a device path given directly (e.g. "/dev/ttyUSB0"), number 0. An active console or
// a console alias reads Console and is not opened.
PortProbe ProbeDevice(const std::string& Device);

// The running program that provides Device, as "NAME, pid PID", when Device is a virtual port
// that the program publishes (zuv-emulator's, say); empty otherwise. Opens nothing.
std::string PortProvider(const std::string& Device);

// The group whose members may open Device ("dialout" for Debian's serial ports), where its
// group may use it; empty when joining no group would help. Opens nothing.
std::string AccessGroup(const std::string& Device);

// True when at least one probe says PermissionDenied: serial devices exist that this user
// may not open (on Linux the cure is membership of the dialout group).
bool AnyPermissionDenied(const std::vector<PortProbe>& Probes);

} // namespace zuv
