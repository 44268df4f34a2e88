/*
 * Turns probed ports into an aligned text table or a JSON array, and port states into reasons a
 * user can act on. The table escapes names for display, while the JSON keeps them as data and adds
 * the exact bytes in hexadecimal when they are not UTF-8. The JSON is dumped compactly by the
 * library and then spaced out by a small scanner that leaves strings alone.
 */
#include "tools/ctl_port_list.h"

#include "common/quoting.h"
#include "serial/port_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace zuv {

namespace {

// True when Text is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view Text)
{
    std::size_t i = 0;
    while (i < Text.size()) {
        const auto b = static_cast<unsigned char>(Text[i]);
        std::size_t n = 0;
        unsigned cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        // The lead byte fixes how many continuation bytes follow (n) and gives the top bits of the
        // code point. C0 and C1 could only begin overlong forms, so the two-byte range starts at
        // C2 and needs no later check.
        if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
            cp = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            cp = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            cp = b & 0x07u;
        } else {
            return false;
        }
        // i + n is the index of the sequence's last byte, so a text cut short is refused before
        // anything past its end is read: E2 82 alone has size 2 and n = 2.
        if (i + n >= Text.size())
            return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(Text[i + k]);
            if ((c & 0xC0u) != 0x80u)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
            cp = cp << 6 | (c & 0x3Fu);
        }
        // Only the finished value shows these errors: E0 80 80 gives 0, an overlong form, and ED
        // A0 80 gives 0xD800, a surrogate.
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += n + 1;
    }
    return true;
}

std::string HexBytes(std::string_view Text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : Text) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

// Compact JSON as the house writes it: ": " after a key and ", " between items, outside strings.
std::string Spaced(std::string_view Json)
{
    std::string out;
    bool inString = false;
    bool escaped = false;
    for (const char c : Json) {
        out += c;
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ':' || c == ',') {
            out += ' ';
        }
    }
    return out;
}

std::string NameOf(const PortProbe& Probe)
{
    return Probe.number > 0 ? "COM" + std::to_string(Probe.number) : std::string("-");
}

} // namespace

std::string ShownText(std::string_view Text)
{
    return Text.size() <= QuotedLength ? Printable(Text) : Quoted(Text);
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
    // Reached only by a value without a case above. With no default label, a compiler that checks
    // switches can point out a newly added state.
    return std::string(PortStateText(State));
}

std::string PortReason(const PortProbe& Probe)
{
    if (Probe.state != PortState::PermissionDenied)
        return PortReason(Probe.state);
    // The group is looked up for this device, so the advice names the one that applies here.
    // Without a group to join, no command is offered.
    const std::string group = AccessGroup(Probe.device);
    if (group.empty())
        return "permission denied: the device belongs to another user";
    const std::string shown = Printable(group);
    return "permission denied: join the " + shown + " group (sudo usermod -aG " + shown + " $USER, then log in again)";
}

std::string PortListText(const std::vector<PortProbe>& Probes)
{
    if (Probes.empty())
        return "no serial port found\n";
    // Widths are measured on the printable form, the one that is output, because escaping can
    // change the length. The minimum of 1 leaves room for the "-" of an empty device.
    std::size_t nameWidth = 0;
    std::size_t deviceWidth = 0;
    for (const PortProbe& p : Probes) {
        nameWidth = std::max(nameWidth, NameOf(p).size());
        deviceWidth = std::max(deviceWidth, std::max<std::size_t>(Printable(p.device).size(), 1));
    }
    std::string out;
    for (const PortProbe& p : Probes) {
        const std::string name = NameOf(p);
        const std::string device = p.device.empty() ? "-" : Printable(p.device);
        // The width is the longest name's, so the subtraction cannot go below zero. Beside COM12,
        // COM3 gets 5 - 4 + 2 = 3 spaces.
        out += name + std::string(nameWidth - name.size() + 2, ' ');
        out += device + std::string(deviceWidth - device.size() + 2, ' ');
        out += PortReason(p);
        if (!p.description.empty())
            out += " (" + Printable(p.description) + ")";
        out += '\n';
    }
    return out;
}

std::string PortListJson(const std::vector<PortProbe>& Probes)
{
    // One object a line, keys in this order. A device name or description that is not UTF-8
    // (a Linux path is any bytes) keeps valid JSON: each byte that is not part of UTF-8 is
    // written as U+FFFD, and the exact bytes follow in hexadecimal as device_hex or
    // description_hex.
    std::string out = "[";
    for (std::size_t i = 0; i < Probes.size(); ++i) {
        const PortProbe& p = Probes[i];
        // The ordered variant keeps keys as inserted; the plain json type would sort them.
        nlohmann::ordered_json o;
        // A port without a positive number gets null here, not the "-" of the table.
        o["name"] = p.number > 0 ? nlohmann::ordered_json(NameOf(p)) : nlohmann::ordered_json(nullptr);
        o["number"] = p.number;
        o["device"] = p.device;
        if (!IsUtf8(p.device))
            o["device_hex"] = HexBytes(p.device);
        o["description"] = p.description;
        if (!IsUtf8(p.description))
            o["description_hex"] = HexBytes(p.description);
        o["pinned"] = p.pinned;
        o["openable"] = p.state == PortState::Ok;
        o["state"] = std::string(PortStateText(p.state));
        o["reason"] = PortReason(p.state);
        // The house layout: one object a line, ", " and ": " between items.
        std::string line = o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        // The separator goes before each object, so no comma trails the last one. Spaced relies on
        // the compact dump, as it would double spaces already there.
        out += (i ? ",\n " : "\n ") + Spaced(line);
    }
    // An empty list closes on the same line, giving "[]".
    out += Probes.empty() ? "]\n" : "\n]\n";
    return out;
}

} // namespace zuv
