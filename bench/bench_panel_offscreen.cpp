// The panel in this process on Qt's offscreen platform, under its real event loop: the real
// port dialog (answered with OK as soon as it shows), the real main window, COM1 a drained
// pseudo-terminal. Prints one "name=value" line per figure:
//   start-up:  the dialog shown after the application object exists; OK to the main window
//              shown with all start-up bytes at the far end
//   idle:      the GUI thread's CPU over a quiet stretch, % of one core
//   sweep:     one full cycle of 670 ticks after "Move It !": ticks per second, loads and
//              bytes per second at the far end, loads per tick, the delay from a tick to its
//              load's last byte at the far end, the most bytes ever waiting there unread,
//              the GUI thread's CPU; then the same cycle with the window hidden (nothing
//              painted), the peer that shows what the painting costs
// Usage: bench_panel_offscreen [IDLE_SECONDS] (default 10).

#include "bench/wire_tap.h"
#include "device/link_rate.h"
#include "tests/support/pty_fixture.h" // PortsFolder
#include "ui/comselect.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using zuv::bench::Clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr std::uint64_t kStartUpBytes = 1358;
constexpr int kCycleTicks = 670;
constexpr std::uint64_t kStartUpLoads = 4;

double ThreadCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long PeakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

void Print(const char* Name, double Value) { std::printf("%s=%.6g\n", Name, Value); }

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// Runs the event loop for Seconds.
void Spin(double Seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(Seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    const double idleSeconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    zuv::test::PortsFolder ports;
    zuv::bench::TWireTap tap;
    ports.Pin(1, tap.SlavePath());
    ports.PinMissing(2, 9);
    ports.InstallInProcess();
    tap.Inspect([](zuv::bench::TWireCounter& c) { c.WatchByte(kStartUpBytes); });

    const Clock::time_point tBegin = Clock::now();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const Clock::time_point tApp = Clock::now();

    // Answers the port dialog with OK the moment it is shown (COM1 is preset).
    Clock::time_point tDialog{}, tOk{};
    QString offered;
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<zuv::TfrmComSelect*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        tDialog = Clock::now();
        offered = dialog->cbComPort.currentText();
        answer.stop();
        tOk = Clock::now();
        dialog->btOK.click();
    });
    answer.start();

    zuv::TMainWindow window(&zuv::SelectComPort);
    window.show();
    while (!(window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed()))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const Clock::time_point tShown = Clock::now();
    if (offered != QStringLiteral("COM1") || !tap.WaitForBytes(kStartUpBytes, std::chrono::seconds(10))) {
        std::fprintf(stderr, "bench_panel_offscreen: the start-up did not reach COM1 (offered '%s', %llu bytes)\n",
                     offered.toUtf8().constData(), static_cast<unsigned long long>(tap.Bytes()));
        return 1;
    }
    Clock::time_point tBytes{};
    tap.Inspect([&](zuv::bench::TWireCounter& c) { tBytes = *c.WatchedAt(); });
    Print("startup_app_ms", Ms(tApp - tBegin).count());
    Print("startup_dialog_ms", Ms(tDialog - tApp).count());
    Print("startup_ok_to_window_ms", Ms(tShown - tOk).count());
    Print("startup_ok_to_bytes_ms", Ms(tBytes - tOk).count());
    Print("startup_ok_to_ready_ms", Ms(std::max(tShown, tBytes) - tOk).count());
    Print("startup_bytes", static_cast<double>(tap.Bytes()));

    // Idle: the window up, nothing touched.
    Spin(0.5);
    {
        const double c0 = ThreadCpuSeconds();
        const Clock::time_point w0 = Clock::now();
        Spin(idleSeconds);
        const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
        Print("idle_seconds", wall);
        Print("idle_cpu_pct", (ThreadCpuSeconds() - c0) / wall * 100.0);
    }

    // One full sweep cycle; ticks are counted after the controller has handled them.
    std::vector<Clock::time_point> ticks;
    ticks.reserve(kCycleTicks + 8);
    QEventLoop cycle;
    QObject::connect(&window.Controller().tmMain(), &QTimer::timeout, [&] {
        if (!window.Controller().Sweeping() || ticks.size() > kCycleTicks)
            return;
        ticks.push_back(Clock::now());
        if (ticks.size() == kCycleTicks + 1)
            cycle.quit();
    });
    // Runs one cycle from "Move It !" to "Stop"; the GUI thread's CPU in % of one core.
    const auto runCycle = [&] {
        ticks.clear();
        const double c0 = ThreadCpuSeconds();
        const Clock::time_point s0 = Clock::now();
        window.btMove.click();
        QTimer::singleShot(60000, &cycle, &QEventLoop::quit); // hang guard
        cycle.exec();
        window.btMove.click();
        const double wall = std::chrono::duration<double>(Clock::now() - s0).count();
        return (ThreadCpuSeconds() - c0) / wall * 100.0;
    };
    tap.TakeMaxBacklog();
    const double sweepCpu = runCycle();
    Spin(0.2); // let the last bytes arrive
    const std::size_t backlog = tap.TakeMaxBacklog();

    std::vector<zuv::bench::TLoadMark> marks;
    std::size_t loadsSoFar = 0;
    tap.Inspect([&](zuv::bench::TWireCounter& c) {
        loadsSoFar = c.LoadMarks().size();
        marks.assign(c.LoadMarks().begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(kStartUpLoads, loadsSoFar)),
                     c.LoadMarks().end());
        Print("wire_malformed", static_cast<double>(c.Malformed()));
    });
    if (ticks.size() != kCycleTicks + 1 || marks.size() < 2) {
        std::fprintf(stderr, "bench_panel_offscreen: %zu ticks and %zu loads in the sweep\n", ticks.size(), marks.size());
        return 1;
    }
    const double tickSpan = std::chrono::duration<double>(ticks.back() - ticks.front()).count();
    const double loadSpan = std::chrono::duration<double>(marks.back().At - marks.front().At).count();
    std::vector<double> intervals, lags;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        intervals.push_back(Ms(ticks[i] - ticks[i - 1]).count());
    for (std::size_t i = 0; i < std::min(ticks.size(), marks.size()); ++i)
        lags.push_back(Ms(marks[i].At - ticks[i]).count());
    Print("sweep_ticks", static_cast<double>(ticks.size() - 1));
    Print("sweep_ticks_per_s", static_cast<double>(kCycleTicks) / tickSpan);
    Print("sweep_tick_interval_median_ms", Median(intervals));
    Print("sweep_tick_interval_p99_ms", Percentile(intervals, 0.99));
    Print("sweep_tick_interval_max_ms", *std::max_element(intervals.begin(), intervals.end()));
    Print("sweep_loads", static_cast<double>(marks.size()));
    Print("sweep_loads_per_tick", static_cast<double>(marks.size()) / static_cast<double>(ticks.size()));
    Print("sweep_loads_per_s", static_cast<double>(marks.size() - 1) / loadSpan);
    Print("sweep_bytes_per_s", static_cast<double>(marks.back().Bytes - marks.front().Bytes) / loadSpan);
    Print("sweep_line_share_pct", static_cast<double>(marks.back().Bytes - marks.front().Bytes) / loadSpan / zuv::LinkBytesPerSecond * 100.0);
    Print("sweep_tick_to_wire_median_ms", Median(lags));
    Print("sweep_tick_to_wire_max_ms", *std::max_element(lags.begin(), lags.end()));
    Print("sweep_max_backlog_bytes", static_cast<double>(backlog));
    Print("sweep_cpu_pct", sweepCpu);

    // The peer: the same cycle with the window hidden, so that nothing is painted; the
    // controller, the slider's value and the loads are the same.
    window.hide();
    Spin(0.2);
    const double hiddenCpu = runCycle();
    Spin(0.2);
    std::size_t hiddenLoads = 0;
    tap.Inspect([&](zuv::bench::TWireCounter& c) { hiddenLoads = c.LoadMarks().size() - loadsSoFar; });
    Print("hidden_sweep_loads", static_cast<double>(hiddenLoads));
    Print("hidden_sweep_cpu_pct", hiddenCpu);
    Print("peak_rss_mb", static_cast<double>(PeakRssKb()) / 1024.0);
    return 0;
}
