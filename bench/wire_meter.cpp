// wire_meter: the far end of a panel run in another process. Makes a pseudo-terminal, pins it
// at the given path (a ports folder's COMn entry), drains it as fast as bytes come and counts
// frames, codec units and filter loads with their arrival times.
//
//   wire_meter PIN_PATH [CYCLE_LOADS]
//
// Prints "ready" once the pin exists. SIGUSR1 marks the start of a sweep (the waiting-bytes
// maximum is taken afresh from there). SIGTERM or SIGINT ends it: the pin is removed and one
// "name=value" line per figure is printed; times ending in _ns are CLOCK_REALTIME
// nanoseconds, comparable with `date +%s%N`. The first CYCLE_LOADS (default 670) intervals
// of the loads after the start-up give the cycle's rate.

#include "bench/wire_tap.h"
#include "device/link_rate.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using zuv::bench::Clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr std::uint64_t kStartUpBytes = 1358;
constexpr std::size_t kStartUpLoads = 4;
constexpr double kLineBytesPerSecond = zuv::LinkBytesPerSecond;

void Print(const char* Name, double Value) { std::printf("%s=%.6g\n", Name, Value); }

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: wire_meter PIN_PATH [CYCLE_LOADS]\n");
        return 2;
    }
    const std::string pin = argv[1];
    const long cycle = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 670;
    if (cycle < 1) {
        std::fprintf(stderr, "wire_meter: CYCLE_LOADS must be a positive number\n");
        return 2;
    }

    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &set, nullptr); // before the reader thread starts: it inherits the mask

    zuv::bench::TWireTap tap;
    tap.Inspect([](zuv::bench::TWireCounter& c) { c.WatchByte(kStartUpBytes); });
    ::unlink(pin.c_str());
    if (::symlink(tap.SlavePath().c_str(), pin.c_str()) != 0) {
        std::fprintf(stderr, "wire_meter: cannot pin %s\n", pin.c_str());
        return 1;
    }
    // Steady-clock marks to real time.
    const auto realNow = std::chrono::system_clock::now();
    const auto steadyNow = Clock::now();
    const auto realNs = [&](Clock::time_point t) {
        return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       (realNow + std::chrono::duration_cast<std::chrono::system_clock::duration>(t - steadyNow))
                                           .time_since_epoch())
                                       .count());
    };
    std::printf("ready\n");
    std::fflush(stdout);

    std::size_t sweepBacklog = 0;
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0)
            continue;
        if (sig == SIGUSR1) {
            tap.TakeMaxBacklog();
            continue;
        }
        break;
    }
    sweepBacklog = tap.TakeMaxBacklog();
    ::unlink(pin.c_str());

    std::vector<zuv::bench::TLoadMark> marks;
    tap.Inspect([&](zuv::bench::TWireCounter& c) {
        Print("bytes", static_cast<double>(c.Bytes()));
        Print("frames", static_cast<double>(c.Frames()));
        Print("codec_units", static_cast<double>(c.CodecUnits()));
        Print("loads", static_cast<double>(c.Loads()));
        Print("other_frames", static_cast<double>(c.OtherFrames()));
        Print("malformed", static_cast<double>(c.Malformed()));
        Print("stray_runs", static_cast<double>(c.StrayRuns()));
        if (c.WatchedAt())
            std::printf("startup_done_ns=%.0f\n", realNs(*c.WatchedAt()));
        if (c.LoadMarks().size() > kStartUpLoads)
            marks.assign(c.LoadMarks().begin() + kStartUpLoads, c.LoadMarks().end());
    });
    Print("sweep_loads", static_cast<double>(marks.size()));
    if (marks.size() >= 2) {
        const double span = std::chrono::duration<double>(marks.back().At - marks.front().At).count();
        std::vector<double> intervals;
        for (std::size_t i = 1; i < marks.size(); ++i)
            intervals.push_back(Ms(marks[i].At - marks[i - 1].At).count());
        std::printf("sweep_first_ns=%.0f\nsweep_last_ns=%.0f\n", realNs(marks.front().At), realNs(marks.back().At));
        Print("sweep_loads_per_s", static_cast<double>(marks.size() - 1) / span);
        const double bps = static_cast<double>(marks.back().Bytes - marks.front().Bytes) / span;
        Print("sweep_bytes_per_s", bps);
        Print("sweep_line_share_pct", bps / kLineBytesPerSecond * 100.0);
        Print("sweep_interval_median_ms", Percentile(intervals, 0.5));
        Print("sweep_interval_p99_ms", Percentile(intervals, 0.99));
        Print("sweep_interval_max_ms", *std::max_element(intervals.begin(), intervals.end()));
        Print("sweep_max_backlog_bytes", static_cast<double>(sweepBacklog));
        if (marks.size() > static_cast<std::size_t>(cycle)) {
            const double cycleSpan =
                std::chrono::duration<double>(marks[static_cast<std::size_t>(cycle)].At - marks.front().At).count();
            Print("cycle_loads_per_s", static_cast<double>(cycle) / cycleSpan);
        }
    }
    return 0;
}
