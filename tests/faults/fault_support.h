#pragma once
// Small helpers of the fault suite: the emulator's log lines, the event loop, and the
// process's own memory and CPU figures.

#include "serial/serial_ops.h"
#include "tests/faults/recording_controls.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>

namespace zuv::test {

// "... ; slot 0 = B0 B1 B2 A1 A2" -> the five coefficients; nullopt for any other line.
inline std::optional<TCoeffList> SlotLoad(const std::string& Line)
{
    static constexpr std::string_view kMark = "; slot 0 = ";
    const auto at = Line.rfind(kMark);
    if (Line.rfind("frame ", 0) != 0 || at == std::string::npos)
        return std::nullopt;
    std::istringstream in(Line.substr(at + kMark.size()));
    TCoeffList c{};
    for (auto& v : c)
        if (!(in >> v))
            return std::nullopt;
    std::string rest;
    if (in >> rest)
        return std::nullopt;
    return c;
}

// "malformed <kind>[ XX]" -> kind; nullopt for any other line.
inline std::optional<std::string> MalformedKind(const std::string& Line)
{
    static constexpr std::string_view kHead = "malformed ";
    if (Line.rfind(kHead, 0) != 0)
        return std::nullopt;
    const std::string rest = Line.substr(kHead.size());
    return rest.substr(0, rest.find(' '));
}

// Runs this thread's event loop until Done() holds or Guard has passed (a hang guard).
// Returns Done().
inline bool RunEventsUntil(const std::function<bool()>& Done, std::chrono::milliseconds Guard = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + Guard;
    QTimer wake; // the loop never sleeps past a look at Done() and the guard
    wake.start(20);
    while (!Done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return Done();
}

// Runs this thread's event loop for Span (the length of a phase, never an assertion).
inline void RunEventsFor(std::chrono::milliseconds Span)
{
    const auto until = std::chrono::steady_clock::now() + Span;
    RunEventsUntil([&] { return std::chrono::steady_clock::now() >= until; }, Span + std::chrono::seconds(1));
}

// The resident set of this process in KiB, from /proc/self/status; -1 when unknown.
inline long VmRssKiB()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kib = -1;
            in >> kib;
            return kib;
        }
        in.ignore(1 << 16, '\n');
    }
    return -1;
}

// CPU time (user + system) used so far by the calling thread, in seconds.
inline double ThreadCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Calls through the serial seam, counted on the thread that runs the panel.
struct TSerialCounts {
    long Writes = 0;        // platform writes
    long FailedWrites = 0;  // of those, the ones that returned -1
    long ShortWrites = 0;   // of those, the ones that wrote only a part
    long WaitingQueries = 0;
    long Reads = 0;
};

// The operations in use, with every write, query and read counted in Counts.
inline SerialOps CountingSerialOps(TSerialCounts& Counts)
{
    SerialOps ops = CurrentSerialOps();
    ops.Write = [write = ops.Write, &Counts](int Fd, ByteView Data, int TimeoutMs) {
        ++Counts.Writes;
        const long n = write(Fd, Data, TimeoutMs);
        if (n < 0)
            ++Counts.FailedWrites;
        else if (static_cast<std::size_t>(n) < Data.size())
            ++Counts.ShortWrites;
        return n;
    };
    ops.BytesWaiting = [waiting = ops.BytesWaiting, &Counts](int Fd, std::int32_t& Count) {
        ++Counts.WaitingQueries;
        return waiting(Fd, Count);
    };
    ops.Read = [read = ops.Read, &Counts](int Fd, char* Buffer, std::size_t Size) {
        ++Counts.Reads;
        return read(Fd, Buffer, Size);
    };
    return ops;
}

} // namespace zuv::test
