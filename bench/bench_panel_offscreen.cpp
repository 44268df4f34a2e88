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
#include <memory>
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

// The far end, made before the application so that the dialog probes nothing else: a private
// ports folder whose COM1 is a drained pseudo-terminal and whose other numbers point nowhere.
struct TFarEnd {
    zuv::test::PortsFolder ports;
    zuv::bench::TWireTap tap;

    TFarEnd()
    {
        ports.Pin(1, tap.SlavePath());
        ports.PinMissing(2, 9);
        ports.InstallInProcess();
        tap.Inspect([](zuv::bench::TWireCounter& c) { c.WatchByte(kStartUpBytes); });
    }
};

struct TStartUp {
    Clock::time_point begin, app, dialog, ok, shown, bytes;
    QString offered;
};

// Makes and shows the main window, answering the port dialog with OK the moment it is shown
// (COM1 is preset); returns once the window is exposed, with the times noted in Times.
std::unique_ptr<zuv::TMainWindow> OpenPanel(TStartUp& Times)
{
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<zuv::TfrmComSelect*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        Times.dialog = Clock::now();
        Times.offered = dialog->cbComPort.currentText();
        answer.stop();
        Times.ok = Clock::now();
        dialog->btOK.click();
    });
    answer.start();

    auto window = std::make_unique<zuv::TMainWindow>(&zuv::SelectComPort);
    window->show();
    while (!(window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed()))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    Times.shown = Clock::now();
    return window;
}

void ReportStartUp(const TStartUp& Times, std::uint64_t Bytes)
{
    Print("startup_app_ms", Ms(Times.app - Times.begin).count());
    Print("startup_dialog_ms", Ms(Times.dialog - Times.app).count());
    Print("startup_ok_to_window_ms", Ms(Times.shown - Times.ok).count());
    Print("startup_ok_to_bytes_ms", Ms(Times.bytes - Times.ok).count());
    Print("startup_ok_to_ready_ms", Ms(std::max(Times.shown, Times.bytes) - Times.ok).count());
    Print("startup_bytes", static_cast<double>(Bytes));
}

// The GUI thread's CPU over Seconds of the window up and nothing touched.
void MeasureIdle(double Seconds)
{
    Spin(0.5);
    const double c0 = ThreadCpuSeconds();
    const Clock::time_point w0 = Clock::now();
    Spin(Seconds);
    const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
    Print("idle_seconds", wall);
    Print("idle_cpu_pct", (ThreadCpuSeconds() - c0) / wall * 100.0);
}

// One full sweep cycle from "Move It !" to "Stop"; ticks are counted after the controller has
// handled them.
class TSweepCycle {
public:
    explicit TSweepCycle(zuv::TMainWindow& Window) : FWindow(Window)
    {
        FTicks.reserve(kCycleTicks + 8);
        QObject::connect(&Window.Controller().tmMain(), &QTimer::timeout, &FLoop, [this] {
            if (!FWindow.Controller().Sweeping() || FTicks.size() > kCycleTicks)
                return;
            FTicks.push_back(Clock::now());
            if (FTicks.size() == kCycleTicks + 1)
                FLoop.quit();
        });
    }

    // Runs the cycle; the GUI thread's CPU in % of one core.
    double Run()
    {
        FTicks.clear();
        const double c0 = ThreadCpuSeconds();
        const Clock::time_point s0 = Clock::now();
        FWindow.btMove.click();
        QTimer::singleShot(60000, &FLoop, &QEventLoop::quit); // hang guard
        FLoop.exec();
        FWindow.btMove.click();
        const double wall = std::chrono::duration<double>(Clock::now() - s0).count();
        return (ThreadCpuSeconds() - c0) / wall * 100.0;
    }

    const std::vector<Clock::time_point>& Ticks() const { return FTicks; }

private:
    zuv::TMainWindow& FWindow;
    QEventLoop FLoop;
    std::vector<Clock::time_point> FTicks;
};

// The sweep's figures from its ticks and the loads that reached the far end.
void ReportSweep(const std::vector<Clock::time_point>& Ticks, const std::vector<zuv::bench::TLoadMark>& Marks,
                 std::size_t Backlog, double CpuPct)
{
    const double tickSpan = std::chrono::duration<double>(Ticks.back() - Ticks.front()).count();
    const double loadSpan = std::chrono::duration<double>(Marks.back().At - Marks.front().At).count();
    std::vector<double> intervals, lags;
    for (std::size_t i = 1; i < Ticks.size(); ++i)
        intervals.push_back(Ms(Ticks[i] - Ticks[i - 1]).count());
    for (std::size_t i = 0; i < std::min(Ticks.size(), Marks.size()); ++i)
        lags.push_back(Ms(Marks[i].At - Ticks[i]).count());
    const double bytesPerSecond = static_cast<double>(Marks.back().Bytes - Marks.front().Bytes) / loadSpan;
    Print("sweep_ticks", static_cast<double>(Ticks.size() - 1));
    Print("sweep_ticks_per_s", static_cast<double>(kCycleTicks) / tickSpan);
    Print("sweep_tick_interval_median_ms", Median(intervals));
    Print("sweep_tick_interval_p99_ms", Percentile(intervals, 0.99));
    Print("sweep_tick_interval_max_ms", *std::max_element(intervals.begin(), intervals.end()));
    Print("sweep_loads", static_cast<double>(Marks.size()));
    Print("sweep_loads_per_tick", static_cast<double>(Marks.size()) / static_cast<double>(Ticks.size()));
    Print("sweep_loads_per_s", static_cast<double>(Marks.size() - 1) / loadSpan);
    Print("sweep_bytes_per_s", bytesPerSecond);
    Print("sweep_line_share_pct", bytesPerSecond / zuv::LinkBytesPerSecond * 100.0);
    Print("sweep_tick_to_wire_median_ms", Median(lags));
    Print("sweep_tick_to_wire_max_ms", *std::max_element(lags.begin(), lags.end()));
    Print("sweep_max_backlog_bytes", static_cast<double>(Backlog));
    Print("sweep_cpu_pct", CpuPct);
}

} // namespace

int main(int argc, char** argv)
{
    const double idleSeconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    TFarEnd far;
    zuv::bench::TWireTap& tap = far.tap;
    TStartUp startUp;
    startUp.begin = Clock::now();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    startUp.app = Clock::now();

    const std::unique_ptr<zuv::TMainWindow> window = OpenPanel(startUp);
    if (startUp.offered != QStringLiteral("COM1") || !tap.WaitForBytes(kStartUpBytes, std::chrono::seconds(10))) {
        std::fprintf(stderr, "bench_panel_offscreen: the start-up did not reach COM1 (offered '%s', %llu bytes)\n",
                     startUp.offered.toUtf8().constData(), static_cast<unsigned long long>(tap.Bytes()));
        return 1;
    }
    tap.Inspect([&](zuv::bench::TWireCounter& c) { startUp.bytes = *c.WatchedAt(); });
    ReportStartUp(startUp, tap.Bytes());

    MeasureIdle(idleSeconds);

    TSweepCycle cycle(*window);
    tap.TakeMaxBacklog();
    const double sweepCpu = cycle.Run();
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
    if (cycle.Ticks().size() != kCycleTicks + 1 || marks.size() < 2) {
        std::fprintf(stderr, "bench_panel_offscreen: %zu ticks and %zu loads in the sweep\n", cycle.Ticks().size(), marks.size());
        return 1;
    }
    ReportSweep(cycle.Ticks(), marks, backlog, sweepCpu);

    // The peer: the same cycle with the window hidden, so that nothing is painted; the
    // controller, the slider's value and the loads are the same.
    window->hide();
    Spin(0.2);
    const double hiddenCpu = cycle.Run();
    Spin(0.2);
    std::size_t hiddenLoads = 0;
    tap.Inspect([&](zuv::bench::TWireCounter& c) { hiddenLoads = c.LoadMarks().size() - loadsSoFar; });
    Print("hidden_sweep_loads", static_cast<double>(hiddenLoads));
    Print("hidden_sweep_cpu_pct", hiddenCpu);
    Print("peak_rss_mb", static_cast<double>(PeakRssKb()) / 1024.0);
    return 0;
}
