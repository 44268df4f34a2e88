/*
 * Builds a text that identifies a port, with a leading word for the evidence behind it: program,
 * link, by-id or device. A pin through a process's descriptor goes by the process name and other
 * pins by their target text. An unpinned port is matched against the by-id folder by resolved
 * path, and falls back to its device path.
 */
#include "serial/port_identity.h"

#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string_view>

namespace zuv {

namespace {

std::string Resolved(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> r(::realpath(path.c_str(), nullptr), &std::free);
    return r ? std::string(r.get()) : std::string();
}

// The PID of a path "/proc/PID/fd/N", or 0.
int ProcPid(std::string_view device)
{
    constexpr std::string_view prefix = "/proc/";
    if (device.substr(0, prefix.size()) != prefix)
        return 0;
    device.remove_prefix(prefix.size());
    const std::size_t slash = device.find('/');
    if (slash == std::string_view::npos || device.substr(slash, 4) != "/fd/")
        return 0;
    int pid = 0;
    const auto [end, ec] = std::from_chars(device.data(), device.data() + slash, pid);
    // The whole part between the slashes must be a positive number: /proc/12/fd/3 gives 12,
    // /proc/self/fd/3 gives 0.
    return ec == std::errc() && end == device.data() + slash && pid > 0 ? pid : 0;
}

// The name of the by-id entry that leads to Device, or empty.
std::string ByIdName(const std::string& device, const std::string& folder)
{
    const std::string real = Resolved(device);
    if (real.empty())
        return {};
    struct DirCloser {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir)
        return {};
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        // A dangling entry resolves to an empty string, which cannot match because real is not
        // empty here.
        if (name != "." && name != ".." && Resolved(folder + "/" + name) == real)
            return name;
    }
    return {};
}

} // namespace

std::optional<PortProvider> ProviderOf(const std::string& Device)
{
    const int pid = ProcPid(Device);
    if (pid == 0)
        return std::nullopt;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    // The comm file vanishes with its process, so a failed read means there is no provider.
    if (!std::getline(comm, name) || name.empty())
        return std::nullopt;
    return PortProvider{name, pid};
}

std::string PortIdentityOf(const ComPortInfo& Info, const std::string& ByIdFolder)
{
    if (Info.device.empty())
        return {};
    if (Info.pinned) {
        if (ProcPid(Info.device) != 0) {
            const std::optional<PortProvider> provider = ProviderOf(Info.device);
            // The pid is left out, so the identity survives a restart of the program.
            return provider ? "program " + provider->program : std::string();
        }
        return "link " + Info.device;
    }
    if (const std::string name = ByIdName(Info.device, ByIdFolder); !name.empty())
        return "by-id " + name;
    return "device " + Info.device;
}

} // namespace zuv
