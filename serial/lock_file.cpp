/*
 * Decides whether a device is in use: its path becomes a list of lock-file names, each is looked
 * for in the given folders, and the pid found there is tested for a live process. A pid of 0
 * carries failure through this chain, so a missing or unreadable lock file counts as not held.
 * Nothing is locked or remembered, so an answer describes only the moment of the call.
 */
#include "serial/lock_file.h"

#include "common/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <string_view>
#include <unistd.h>

namespace zuv {

namespace {

constexpr std::string_view kPrefix = "LCK..";
constexpr std::string_view kDev = "/dev/";

bool ProcessAlive(long pid)
{
    // To kill, 0 and negative values mean process groups, so they must stop here; the upper bound
    // keeps the cast from changing the number.
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // Signal 0 delivers nothing and only checks the target. EPERM means that the process exists
    // but belongs to another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The pid at the start of a text lock file: blanks, then decimal digits, whatever follows them
// (a newline, or the name of the program that wrote it). 0 when it starts otherwise.
long LeadingPid(std::string_view s)
{
    std::size_t at = 0;
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t'))
        ++at;
    long pid = 0;
    const std::size_t first = at;
    for (; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at) {
        pid = pid * 10 + (s[at] - '0');
        // Checked after each digit, so a long run of digits ends here before it can overflow.
        if (pid > INT_MAX)
            return 0;
    }
    return at > first ? pid : 0;
}

// A four-byte file holding a byte that no text lock file has (a NUL, say) is a binary int.
bool IsBinaryPid(std::string_view s)
{
    if (s.size() != sizeof(std::int32_t))
        return false;
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 && c != '\n' && c != '\r' && c != '\t';
    });
}

} // namespace

std::vector<std::string> StandardLockDirs()
{
    return {"/run/lock", "/var/lock"};
}

std::vector<std::string> LockFileNames(const std::string& Device)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(Device.c_str(), nullptr), &std::free);
    if (!resolved)
        return {};
    const std::string path(resolved.get());
    const std::string base = path.substr(path.rfind('/') + 1);
    const std::string relative = path.rfind(kDev, 0) == 0 ? path.substr(kDev.size()) : base;
    std::string underscored = relative;
    std::replace(underscored.begin(), underscored.end(), '/', '_');
    std::string joined = relative;
    joined.erase(std::remove(joined.begin(), joined.end(), '/'), joined.end());
    std::vector<std::string> names;
    // For /dev/ttyUSB0 the three spellings are equal and one name remains. The underscored one
    // must stay first, since LockFileName returns the front.
    for (const std::string& name : {underscored, joined, base}) {
        const std::string file = std::string(kPrefix) + name;
        if (!name.empty() && std::find(names.begin(), names.end(), file) == names.end())
            names.push_back(file);
    }
    return names;
}

std::string LockFileName(const std::string& Device)
{
    const std::vector<std::string> names = LockFileNames(Device);
    return names.empty() ? std::string() : names.front();
}

long LockFilePid(const std::string& Path)
{
    // O_NONBLOCK keeps a FIFO under this name from blocking the open.
    UniqueFd fd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.Valid())
        return 0;
    char buf[64] = {};
    const ssize_t n = ::read(fd.Get(), buf, sizeof buf - 1);
    if (n <= 0)
        return 0;
    const std::string_view content(buf, static_cast<std::size_t>(n));
    // Four bytes fit both forms. "123\n" is text and gives 123, while a NUL byte marks a binary
    // int. Four bytes that pass as text but start with no pid are still read as binary.
    if (!IsBinaryPid(content))
        if (const long pid = LeadingPid(content); pid > 0 || content.size() != sizeof(std::int32_t))
            return pid;
    if (content.size() != sizeof(std::int32_t))
        return 0;
    std::int32_t pid = 0;
    std::memcpy(&pid, buf, sizeof pid);
    return pid;
}

bool HeldByLockFile(const std::string& Device, const std::vector<std::string>& LockDirs)
{
    for (const std::string& name : LockFileNames(Device))
        for (const std::string& dir : LockDirs)
            if (ProcessAlive(LockFilePid(dir + "/" + name)))
                return true;
    return false;
}

} // namespace zuv
