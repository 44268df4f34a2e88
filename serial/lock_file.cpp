#include "serial/lock_file.h"

#include "serial/unique_fd.h"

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
    if (pid <= 0 || pid > INT_MAX)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool IsTextPid(std::string_view s)
{
    bool digit = false;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return digit;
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
    UniqueFd fd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.Valid())
        return 0;
    char buf[64] = {};
    const ssize_t n = ::read(fd.Get(), buf, sizeof buf - 1);
    if (n <= 0)
        return 0;
    const std::string_view content(buf, static_cast<std::size_t>(n));
    if (IsTextPid(content))
        return std::strtol(buf, nullptr, 10);
    if (n == sizeof(std::int32_t)) {
        std::int32_t pid = 0;
        std::memcpy(&pid, buf, sizeof pid);
        return pid;
    }
    return 0;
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
