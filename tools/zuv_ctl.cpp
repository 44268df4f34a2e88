// zuv-ctl: the ZUV processor from the shell, byte for byte as the panel drives it. See --help.

#include "cli/last_resort.h"
#include "cli/house_style.h"
#include "common/quoting.h"
#include "device/fpga_com_base.h"
#include "serial/port_probe.h"
#include "serial/serial_ops.h"
#include "serial/serial_platform.h"
#include "tools/ctl_command_line.h"
#include "tools/ctl_dry_run.h"
#include "tools/ctl_port_list.h"
#include "tools/ctl_runner.h"
#include "tools/design_args.h"

#include "common/unique_fd.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitRefused = 2;

int Report(int Status, const std::string& Message)
{
    std::fprintf(stderr, "zuv-ctl: %s\n", Message.c_str());
    return Status;
}

bool Print(const std::string& Text)
{
    return std::fwrite(Text.data(), 1, Text.size(), stdout) == Text.size() && std::fflush(stdout) == 0;
}

// The n of "COMn" (any case), 1..255; empty for anything else.
std::optional<int> ComNumber(const std::string& Port)
{
    if (Port.size() < 4 || Port.size() > 6)
        return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if ((Port[i] | 0x20) != "com"[i])
            return std::nullopt;
    int n = 0;
    for (std::size_t i = 3; i < Port.size(); ++i) {
        if (Port[i] < '0' || Port[i] > '9')
            return std::nullopt;
        n = n * 10 + (Port[i] - '0');
    }
    if (n < 1 || n > 255 || Port[3] == '0')
        return std::nullopt;
    return n;
}

// Opens the run's port on Link; the one-line reason when it cannot be opened.
std::optional<std::string> OpenPort(zuv::TFPGACOMBase& Link, const std::string& Port)
{
    if (const std::optional<int> n = ComNumber(Port)) {
        if (Link.Open(static_cast<std::uint8_t>(*n)))
            return std::nullopt;
        zuv::PortProbe probe = zuv::ProbeComPort(*n);
        if (probe.device.empty())
            return "cannot open " + Port + ": no device has that number (see zuv-ctl ports)";
        if (probe.state == zuv::PortState::Ok)
            probe.state = zuv::PortState::Busy; // taken between the open and the probe
        return "cannot open " + Port + " (" + zuv::ShownText(probe.device) + "): " + zuv::PortReason(probe);
    }
    if (Port.find('/') == std::string::npos)
        return "-p wants COMn (n from 1) or a device path such as /dev/ttyUSB0, not " + zuv::Quoted(Port);
    // The open itself refuses the machine's console, as the dialog never offers it.
    if (Link.OpenDevice(Port))
        return std::nullopt;
    zuv::PortProbe probe = zuv::ProbeDevice(Port);
    if (probe.state == zuv::PortState::Ok)
        probe.state = zuv::PortState::Busy;
    return "cannot open " + zuv::ShownText(Port) + ": " + zuv::PortReason(probe);
}

} // namespace

namespace {

int Main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const zuv::TCtlParseResult parsed = zuv::ParseCtlCommandLine(args);
    if (!parsed.Plan)
        return Report(ExitRefused, parsed.Error);
    const zuv::TCtlPlan& plan = *parsed.Plan;

    switch (plan.Mode) {
    case zuv::TCtlPlan::TMode::Help:
        if (!Print(zuv::CtlHelpText()))
            return Report(ExitFailed, "cannot write standard output");
        return ExitOk;
    case zuv::TCtlPlan::TMode::Version:
        if (!Print(zuv::cli::VersionText("zuv-ctl")))
            return Report(ExitFailed, "cannot write standard output");
        return ExitOk;
    case zuv::TCtlPlan::TMode::Ports: {
        // An unsafe ports folder is read as empty; the user is told, not left to guess.
        if (const std::string ignored = zuv::PlatformPinsIgnored(); !ignored.empty())
            std::fprintf(stderr, "zuv-ctl: %s\n", zuv::Printable(ignored).c_str());
        const std::vector<zuv::PortProbe> probes = zuv::ProbePorts(1, plan.AllPorts ? 255 : 9);
        if (!Print(plan.Json ? zuv::PortListJson(probes) : zuv::PortListText(probes)))
            return Report(ExitFailed, "cannot write standard output");
        return ExitOk;
    }
    case zuv::TCtlPlan::TMode::Run:
        break;
    }

    // Raw bytes on a terminal would be read as its control sequences.
    if (plan.DryRun && !plan.Hex && ::isatty(STDOUT_FILENO) == 1)
        return Report(ExitRefused, "--dry-run writes raw bytes, not to a terminal: add --hex, or redirect the output");

    for (const std::string& note : plan.Notes)
        std::fprintf(stderr, "zuv-ctl: %s\n", note.c_str());

    // SIGINT, SIGTERM and SIGHUP arrive as a readable descriptor, so that a run ends between
    // two units and no write is cut by them; a reader of the dry run that goes away is a
    // failed write.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigaddset(&interrupt, SIGTERM);
    sigaddset(&interrupt, SIGHUP);
    sigprocmask(SIG_BLOCK, &interrupt, nullptr);
    const zuv::UniqueFd interruptFd(::signalfd(-1, &interrupt, SFD_CLOEXEC | SFD_NONBLOCK));
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN); // a dry run into a file past the size limit is a failed write

    std::optional<zuv::TCtlDryRun> dryRun;
    if (plan.DryRun) {
        dryRun.emplace(plan.Hex);
        zuv::InstallSerialOps(dryRun->Ops());
    }
    zuv::TFPGACOMBase link;
    zuv::TCtlRunOptions options;
    if (dryRun) {
        link.OpenDevice("standard output");
        options.Paced = false;
        options.PortName = "standard output";
        options.AfterUnit = [&dryRun] { dryRun->EndLine(); };
        options.WriteFailureReason = [&dryRun] { return dryRun->FailureText(); };
    } else {
        if (const std::optional<std::string> refused = OpenPort(link, plan.Port))
            return Report(ExitRefused, *refused);
        options.PortName = plan.Port;
    }
    options.InterruptFd = interruptFd.Get();
    options.Json = plan.Json;
    options.Print = [](const std::string& Text) { return Print(Text); };

    zuv::TCtlRunner runner(link, std::move(options));
    const int status = runner.Run(plan.Operations);
    if (status != 0)
        return Report(ExitFailed, runner.Error());
    if (dryRun && dryRun->Failed())
        return Report(ExitFailed, "cannot write standard output: " + dryRun->FailureText());
    return ExitOk;
}

} // namespace

// Whatever the run throws ends it in one line and status 1, once its objects are gone.
int main(int argc, char** argv)
{
    return zuv::cli::RunToTheEnd("zuv-ctl", [&] { return Main(argc, argv); });
}
