#include "tools/ctl_port_list.h"

#include "serial/port_state.h"
#include "tools/design_args.h"

#include <algorithm>
#include <cstdio>

namespace zuv {

namespace {

std::string JsonString(std::string_view Text)
{
    std::string out = "\"";
    for (const char c : Text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", b);
            out += esc;
        } else {
            out += c; // bytes from 0x80 on are passed as they are (UTF-8 names)
        }
    }
    return out + "\"";
}

std::string NameOf(const PortProbe& Probe)
{
    return Probe.number > 0 ? "COM" + std::to_string(Probe.number) : std::string("-");
}

} // namespace

std::string OneLineText(std::string_view Text)
{
    std::string out(Text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

std::string ShownText(std::string_view Text)
{
    const std::string quoted = QuotedArgument(Text);
    return quoted.size() == Text.size() + 2 ? OneLineText(Text) : quoted;
}

std::string PortReason(PortState State)
{
    switch (State) {
    case PortState::Ok: return "ok";
    case PortState::Busy: return "busy: another program has it open";
    case PortState::LockFile: return "locked: a running program holds its lock file";
    case PortState::PermissionDenied:
        return "permission denied: join the dialout group (sudo usermod -aG dialout $USER, then log in again)";
    case PortState::StaleLink: return "stale link: the ports folder's entry leads to nothing usable";
    case PortState::Missing: return "missing: no device stands behind it";
    case PortState::NotATerminal: return "not a terminal: not a serial line";
    case PortState::Console: return "console: the machine's console, never opened";
    }
    return std::string(PortStateText(State));
}

std::string PortReason(const PortProbe& Probe)
{
    if (Probe.state != PortState::PermissionDenied)
        return PortReason(Probe.state);
    const std::string group = AccessGroup(Probe.device);
    if (group.empty())
        return "permission denied: the device belongs to another user";
    const std::string shown = OneLineText(group);
    return "permission denied: join the " + shown + " group (sudo usermod -aG " + shown + " $USER, then log in again)";
}

std::string PortListText(const std::vector<PortProbe>& Probes)
{
    if (Probes.empty())
        return "no serial port found\n";
    std::size_t nameWidth = 0;
    std::size_t deviceWidth = 0;
    for (const PortProbe& p : Probes) {
        nameWidth = std::max(nameWidth, NameOf(p).size());
        deviceWidth = std::max(deviceWidth, std::max<std::size_t>(OneLineText(p.device).size(), 1));
    }
    std::string out;
    for (const PortProbe& p : Probes) {
        const std::string name = NameOf(p);
        const std::string device = p.device.empty() ? "-" : OneLineText(p.device);
        out += name + std::string(nameWidth - name.size() + 2, ' ');
        out += device + std::string(deviceWidth - device.size() + 2, ' ');
        out += PortReason(p);
        if (!p.description.empty())
            out += " (" + OneLineText(p.description) + ")";
        out += '\n';
    }
    return out;
}

std::string PortListJson(const std::vector<PortProbe>& Probes)
{
    std::string out = "[";
    for (std::size_t i = 0; i < Probes.size(); ++i) {
        const PortProbe& p = Probes[i];
        out += i ? ",\n " : "\n ";
        out += "{\"name\": " + (p.number > 0 ? JsonString(NameOf(p)) : std::string("null"));
        out += ", \"number\": " + std::to_string(p.number);
        out += ", \"device\": " + JsonString(p.device);
        out += ", \"description\": " + JsonString(p.description);
        out += std::string(", \"pinned\": ") + (p.pinned ? "true" : "false");
        out += std::string(", \"openable\": ") + (p.state == PortState::Ok ? "true" : "false");
        out += ", \"state\": " + JsonString(PortStateText(p.state));
        out += ", \"reason\": " + JsonString(PortReason(p.state)) + "}";
    }
    out += Probes.empty() ? "]\n" : "\n]\n";
    return out;
}

} // namespace zuv
