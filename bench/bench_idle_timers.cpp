// What an idle panel's two timers cost by themselves, the peer of the panel's idle CPU: an
// application object with a precise 10 ms timer and a coarse 20 ms timer whose handlers do
// nothing (the panel's sweep timer before "Move It !" and its port poll), then a plain thread
// that wakes as often (150 times a second) with clock_nanosleep and does nothing else.
// Prints "name=value" lines: CPU of the process in % of one core over SECONDS each.
//   bench_idle_timers [SECONDS] (default 10)

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

namespace {

double CpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    QCoreApplication app(argc, argv);

    QTimer sweep;
    sweep.setTimerType(Qt::PreciseTimer);
    sweep.setInterval(10);
    QObject::connect(&sweep, &QTimer::timeout, [] {});
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [] {});
    sweep.start();
    poll.start();
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QCoreApplication::quit);
    double c0 = CpuSeconds();
    double w0 = WallSeconds();
    QCoreApplication::exec();
    std::printf("qt_timers_cpu_pct=%.6g\n", (CpuSeconds() - c0) / (WallSeconds() - w0) * 100.0);
    sweep.stop();
    poll.stop();

    // 150 wake-ups a second on a plain thread, as many as the two timers make.
    constexpr long kGapNs = 1000000000L / 150;
    c0 = CpuSeconds();
    w0 = WallSeconds();
    timespec next{};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    for (long i = 0, steps = static_cast<long>(seconds * 150); i < steps; ++i) {
        next.tv_nsec += kGapNs;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    std::printf("sleep_wakeups_cpu_pct=%.6g\n", (CpuSeconds() - c0) / (WallSeconds() - w0) * 100.0);
    return 0;
}
