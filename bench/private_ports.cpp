/*
 * Builds a throwaway folder of COMn links and points port lookup at it. Pin and PinMissing fill
 * the folder the constructor made, InstallInProcess makes this process read it, and the destructor
 * deletes the whole tree.
 */
#include "bench/private_ports.h"

#include "serial/port_map.h"
#include "serial/simple232.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zuv::bench {

namespace fs = std::filesystem;

TPrivatePorts::TPrivatePorts()
{
    std::string templ = (fs::temp_directory_path() / "zuv-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("cannot make a private runtime folder");
    FRuntimeDir = templ;
    FPath = FRuntimeDir + "/zuv";
    if (::mkdir(FPath.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make the private ports folder");
}

TPrivatePorts::~TPrivatePorts()
{
    std::error_code ec;
    fs::remove_all(FRuntimeDir, ec);
}

void TPrivatePorts::Pin(int Number, const std::string& Target)
{
    // symlink fails on a name already there, so the old link goes first and pinning a number again
    // moves it.
    const std::string link = FPath + "/COM" + std::to_string(Number);
    ::unlink(link.c_str());
    if (::symlink(Target.c_str(), link.c_str()) != 0)
        throw std::runtime_error("cannot pin " + link);
}

void TPrivatePorts::PinMissing(int First, int Last)
{
    for (int n = First; n <= Last; ++n) {
        const std::string link = FPath + "/COM" + std::to_string(n);
        // lstat looks at the link itself, so a pin whose target does not exist still counts as
        // pinned.
        struct stat st {};
        if (::lstat(link.c_str(), &st) != 0)
            Pin(n, FRuntimeDir + "/no-device-" + std::to_string(n));
    }
}

void TPrivatePorts::InstallInProcess() const
{
    // Copied into the lambda, so the installed source never refers back to this object.
    const std::string path = FPath;
    InstallPortSource(PortSource{
        [path] { return std::optional<std::string>(path); },
        [] { return std::vector<HardwarePort>{}; },
    });
}

} // namespace zuv::bench
