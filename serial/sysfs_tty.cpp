/*
 * Judges from a device's path, its stat and the text files of sysfs whether it can serve as a
 * serial line or is a console to keep away from. The path check stats the device and resolves its
 * links, then hands both results to the node check, which looks at device numbers first and at the
 * active consoles last. No state is kept between calls: sysfs is read afresh each time.
 */
#include "serial/sysfs_tty.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zuv {

namespace {

// The fixed device numbers of the terminal aliases (major 5) and the pseudo-terminal slaves.
constexpr unsigned kAliasMajor = 5;
constexpr unsigned kTtyAliasMinor = 0;     // /dev/tty
constexpr unsigned kConsoleAliasMinor = 1; // /dev/console
constexpr unsigned kPtmxMinor = 2;         // /dev/ptmx
constexpr unsigned kFirstPtsMajor = 136;   // devpts slaves take majors 136 to 143
constexpr unsigned kLastPtsMajor = 143;

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name comes back whole.
std::string BaseName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

std::string Resolved(const std::string& path)
{
    // realpath allocates its result with malloc, so free must release it. A path that cannot be
    // resolved is kept as given, so a missing device can still be judged by its name.
    std::unique_ptr<char, decltype(&std::free)> r(::realpath(path.c_str(), nullptr), &std::free);
    return r ? std::string(r.get()) : path;
}

// "4:64" of <sysRoot>/class/tty/<name>/dev, or empty.
std::string DeviceNumberOf(const std::string& name, const std::string& sysRoot)
{
    std::ifstream in(sysRoot + "/class/tty/" + name + "/dev");
    std::string text;
    in >> text;
    return text;
}

std::string DeviceNumberText(dev_t rdev)
{
    return std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev));
}

bool IsAlias(dev_t rdev, unsigned aliasMinor)
{
    return major(rdev) == kAliasMajor && minor(rdev) == aliasMinor;
}

// The last element of the subsystem link of a character device in sysfs ("tty", "mem", ...).
std::string CharSubsystem(dev_t rdev, const std::string& sysRoot)
{
    const std::string link = sysRoot + "/dev/char/" + DeviceNumberText(rdev) + "/subsystem";
    char target[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return {};
    return BaseName(std::string(target, static_cast<std::size_t>(n)));
}

// An active console by the name of its node or by its device number (when Known).
bool IsActiveConsole(const std::string& name, dev_t rdev, bool known, const std::string& sysRoot)
{
    for (const std::string& console : ActiveConsoles(sysRoot)) {
        if (console == name)
            return true;
        // An unreadable dev file gives an empty text, which cannot equal a "major:minor" text, so
        // it never matches.
        if (known && DeviceNumberOf(console, sysRoot) == DeviceNumberText(rdev))
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> ActiveConsoles(const std::string& SysRoot)
{
    std::ifstream in(SysRoot + "/class/tty/console/active");
    std::vector<std::string> names;
    std::string name;
    while (in >> name)
        if (name.find('/') == std::string::npos)
            names.push_back(name);
    return names;
}

bool IsConsoleAlias(dev_t Rdev)
{
    return IsAlias(Rdev, kTtyAliasMinor) || IsAlias(Rdev, kConsoleAliasMinor) || IsAlias(Rdev, kPtmxMinor);
}

bool IsConsole(const std::string& Device, const std::string& SysRoot)
{
    const std::string real = Resolved(Device);
    for (const char* alias : {"/dev/console", "/dev/tty", "/dev/ptmx"})
        if (real == alias)
            return true;
    // When stat fails, st keeps its zeros and known stays false, so its device number is not
    // compared.
    struct stat st {};
    const bool known = ::stat(real.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    if (known && IsConsoleAlias(st.st_rdev))
        return true;
    return IsActiveConsole(BaseName(real), st.st_rdev, known, SysRoot);
}

PortState CheckTerminalNode(const struct stat& St, const std::string& Name, const std::string& SysRoot)
{
    // /dev/ptmx has to be caught here: IsConsoleAlias covers it too and would turn the answer into
    // Console.
    if (!S_ISCHR(St.st_mode) || IsAlias(St.st_rdev, kPtmxMinor))
        return PortState::NotATerminal;
    if (IsConsoleAlias(St.st_rdev))
        return PortState::Console;
    const bool pts = major(St.st_rdev) >= kFirstPtsMajor && major(St.st_rdev) <= kLastPtsMajor;
    if (!pts && CharSubsystem(St.st_rdev, SysRoot) != "tty")
        return PortState::NotATerminal;
    return IsActiveConsole(Name, St.st_rdev, true, SysRoot) ? PortState::Console : PortState::Ok;
}

PortState CheckTerminal(const std::string& Device, const std::string& SysRoot)
{
    struct stat st {};
    if (::stat(Device.c_str(), &st) != 0)
        return PortState::Missing;
    // The name is taken from the resolved path, so a link that leads to ttyS0 is compared as
    // ttyS0.
    return CheckTerminalNode(st, BaseName(Resolved(Device)), SysRoot);
}

std::string DeviceAccessGroup(const std::string& Device)
{
    struct stat st {};
    if (::stat(Device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return {};
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return {};
    group entry {};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    // getgrgid_r also returns 0 when no group has the id; only a null found tells that case.
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->gr_name)
        return {};
    return found->gr_name;
}

bool HasNoHardware(const std::string& Name, const std::string& SysClassTty)
{
    if (Name.empty() || Name.find('/') != std::string::npos)
        return false;
    std::ifstream in(SysClassTty + "/" + Name + "/type");
    int type = -1;
    if (!(in >> type))
        return false;
    return type == 0;
}

} // namespace zuv
