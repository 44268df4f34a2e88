/*
 * Turns mapping entries and device paths into probes that pass through one gate: only a state of
 * Ok leads to a trial open, whose outcome then replaces that state. Withheld ports skip the gate
 * and keep the state the platform gave them. The remaining functions hand their question to the
 * platform layer or scan finished probes.
 */
#include "serial/port_probe.h"

#include "serial/serial_ops.h"
#include "serial/serial_platform.h"

#include <algorithm>

namespace zuv {

namespace {

PortProbe FromMap(const ComPortInfo& info)
{
    return PortProbe{info.number, info.device, info.description, info.pinned, info.state};
}

// Opens and closes at once when the mapping lets us try; otherwise keeps its reason.
PortProbe Probe(PortProbe probe)
{
    if (probe.state != PortState::Ok)
        return probe;
    const SerialOps& ops = CurrentSerialOps();
    const OpenResult opened = ops.Open(probe.device, probe.pinned ? ConsoleUse::Allowed : ConsoleUse::Refused);
    // An Ok that comes without a handle becomes Missing, so Ok from here means a port was really
    // opened; Busy without a handle stays Busy.
    probe.state = opened.handle == kNoPortHandle && opened.state == PortState::Ok ? PortState::Missing : opened.state;
    if (opened.handle != kNoPortHandle)
        ops.Close(opened.handle);
    return probe;
}

} // namespace

std::vector<PortProbe> ProbePorts(int First, int Last)
{
    std::vector<PortProbe> probes;
    for (const ComPortInfo& info : PlatformPortMap(First, Last))
        probes.push_back(Probe(FromMap(info)));
    for (const ComPortInfo& info : PlatformWithheldPorts())
        probes.push_back(FromMap(info)); // never opened
    return probes;
}

PortProbe ProbeComPort(int Number)
{
    if (const std::optional<ComPortInfo> info = PlatformFindPort(Number))
        return Probe(FromMap(*info));
    PortProbe none;
    none.number = Number;
    return none;
}

PortProbe ProbeDevice(const std::string& Device)
{
    PortProbe probe;
    probe.device = Device;
    // The check decides whether Probe tries an open at all; pinned stays false, so that open
    // refuses a console.
    probe.state = PlatformCheckDevice(Device);
    return Probe(std::move(probe));
}

std::string PortProvider(const std::string& Device)
{
    return PlatformPortProvider(Device);
}

std::string AccessGroup(const std::string& Device)
{
    return PlatformAccessGroup(Device);
}

bool AnyPermissionDenied(const std::vector<PortProbe>& Probes)
{
    return std::any_of(Probes.begin(), Probes.end(),
                       [](const PortProbe& p) { return p.state == PortState::PermissionDenied; });
}

} // namespace zuv
