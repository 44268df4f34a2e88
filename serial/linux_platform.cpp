// The Linux backend of the serial unit: the POSIX operations, the COM numbers of the ports
// folder and the hardware list, sysfs, and a socket notifier that wakes the poll.

#include "serial/port_identity.h"
#include "serial/port_map.h"
#include "serial/posix_port.h"
#include "serial/serial_platform.h"
#include "serial/sysfs_tty.h"

#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <string>
#include <utility>

namespace zuv {

namespace {

// The descriptor is watched for reading; a hang-up counts as readable too, so a device that
// goes away wakes the poll, which then finds it gone.
class NotifierWatch final : public ReceiveWatch {
public:
    NotifierWatch(PortHandle handle, std::function<void()> onReceived)
        : FNotifier(static_cast<qintptr>(handle), QSocketNotifier::Read), FOnReceived(std::move(onReceived))
    {
        FNotifier.setEnabled(false);
        QObject::connect(&FNotifier, &QSocketNotifier::activated, &FNotifier, [this] {
            FNotifier.setEnabled(false);
            if (FOnReceived)
                FOnReceived();
        });
    }

    PortHandle Handle() const override { return static_cast<PortHandle>(FNotifier.socket()); }
    void Arm() override { FNotifier.setEnabled(true); }

private:
    QSocketNotifier FNotifier;
    std::function<void()> FOnReceived;
};

} // namespace

SerialOps PlatformSerialOps()
{
    return PosixSerialOps();
}

std::vector<ComPortInfo> PlatformPortMap()
{
    return MapComPorts(InstalledPortSource());
}

std::vector<ComPortInfo> PlatformPortMap(int First, int Last)
{
    return MapComPortRange(InstalledPortSource(), First, Last);
}

std::vector<ComPortInfo> PlatformWithheldPorts()
{
    return WithheldComPorts(InstalledPortSource());
}

PortState PlatformCheckDevice(const std::string& Device)
{
    return CheckTerminal(Device, InstalledPortSource().sysRoot);
}

std::optional<ComPortInfo> PlatformFindPort(int Number)
{
    return FindComPort(InstalledPortSource(), Number);
}

std::vector<std::string> PlatformPortFolders(const ComPortInfo& Info)
{
    std::vector<std::string> folders;
    const PortSource& source = InstalledPortSource();
    if (source.portsFolder)
        if (const std::optional<std::string> folder = source.portsFolder())
            folders.push_back(*folder);
    folders.emplace_back("/dev");
    folders.emplace_back(kSerialByIdFolder);
    // A pin's target may live in a folder of its own (/dev/pts, a folder of the user's); one
    // through a process's descriptor comes back as a new pin, which the ports folder shows.
    if (Info.pinned && Info.device.rfind("/proc/", 0) != 0) {
        const std::size_t slash = Info.device.rfind('/');
        if (slash != std::string::npos && slash > 0)
            folders.push_back(Info.device.substr(0, slash));
    }
    std::vector<std::string> existing;
    for (std::string& folder : folders) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
            && std::find(existing.begin(), existing.end(), folder) == existing.end())
            existing.push_back(std::move(folder));
    }
    return existing;
}

std::string PlatformPortIdentity(const ComPortInfo& Info)
{
    return PortIdentityOf(Info);
}

std::string PlatformPortProvider(const std::string& Device)
{
    const std::optional<PortProvider> provider = ProviderOf(Device);
    return provider ? provider->program + ", pid " + std::to_string(provider->pid) : std::string();
}

std::string PlatformAccessGroup(const std::string& Device)
{
    return DeviceAccessGroup(Device);
}

std::string PlatformPinsIgnored()
{
    const PortSource& source = InstalledPortSource();
    if (!source.portsFolder)
        return {};
    const std::optional<std::string> folder = source.portsFolder();
    return folder ? PortsFolderProblem(*folder) : std::string();
}

std::unique_ptr<ReceiveWatch> PlatformWatchReceived(PortHandle Handle, std::function<void()> OnReceived)
{
    return std::make_unique<NotifierWatch>(Handle, std::move(OnReceived));
}

} // namespace zuv
