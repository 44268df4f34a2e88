/*
 * Runs the emulator as a child and turns its two output pipes into shared state. One reader thread
 * per pipe splits the bytes into lines and stores them under FMutex, while the waiting methods
 * sleep on FChanged and test that state again at each wake-up. The end of standard output sets
 * FEnded, which releases the waiters before their guard has passed.
 */
#include "tests/faults/emulator_process.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace zuv::test {

namespace {

// Ends right before the number, so WaitForPort can parse from this length on.
constexpr std::string_view kPortLineHead = "zuv-emulator: processor on COM";
constexpr auto kStopGuard = std::chrono::seconds(10);

TChildSetup EmulatorSetup(const std::vector<std::string>& Args, const std::string& RuntimeDir)
{
    std::vector<std::string> argv = {ZUV_EMULATOR_BINARY};
    argv.insert(argv.end(), Args.begin(), Args.end());
    TChildSetup setup = PrivateRuntimeSetup(std::move(argv), RuntimeDir);
    setup.PipeStdout = true;
    setup.PipeStderr = true;
    setup.EndSignal = SIGKILL;
    return setup;
}

} // namespace

EmulatorProcess::EmulatorProcess(const std::vector<std::string>& Args, const std::string& RuntimeDir)
    : FChild(EmulatorSetup(Args, RuntimeDir))
{
    if (!FChild.Started())
        throw std::runtime_error("cannot start zuv-emulator");
    // Started last: the threads use members declared after FChild, and a throw while one ran would
    // destroy a joinable std::thread and terminate the program.
    FReader = std::thread([this] { ReadLines(FChild.OutFd(), false); });
    FErrReader = std::thread([this] { ReadLines(FChild.ErrFd(), true); });
}

EmulatorProcess::~EmulatorProcess()
{
    // Must come before the joins, as a reader sits in read() until its pipe ends.
    FChild.Terminate(SIGKILL);
    if (FReader.joinable())
        FReader.join();
    if (FErrReader.joinable())
        FErrReader.join();
}

// Standard output: every line is a unit line. Standard error: the first line naming the port
// is kept apart; all of it is kept as text.
void EmulatorProcess::ReadLines(int Fd, bool Errors)
{
    // Carries an unfinished line from one read to the next: "ab\ncd" yields the line "ab" and
    // leaves "cd" here.
    std::string pending;
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(Fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buf, static_cast<std::size_t>(n));
        // Taken only after read() has returned, so a silent child never keeps the waiting methods
        // from the lock.
        std::lock_guard lock(FMutex);
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
            std::string line = pending.substr(start, nl - start);
            if (!Errors) {
                FLines.push_back(std::move(line));
                continue;
            }
            // Has to precede the move below, which empties line.
            FErrors += line + "\n";
            if (!FPortLine && line.rfind(kPortLineHead, 0) == 0)
                FPortLine = std::move(line);
        }
        // start is just past the last newline, or 0 if none came, so the unfinished tail stays.
        pending.erase(0, start);
        FChanged.notify_all();
    }
    std::lock_guard lock(FMutex);
    if (Errors)
        FErrors += pending;
    else
        FEnded = true;
    FChanged.notify_all();
}

std::optional<int> EmulatorProcess::WaitForPort(std::chrono::milliseconds Guard)
{
    std::unique_lock lock(FMutex);
    FChanged.wait_for(lock, Guard, [this] { return FPortLine.has_value() || FEnded; });
    if (!FPortLine)
        return std::nullopt;
    const std::string& line = *FPortLine;
    std::size_t used = 0;
    // Parsing stops at the first character after the digits, so a tail of "12 ready" gives 12.
    const int number = std::stoi(line.substr(kPortLineHead.size()), &used);
    return used > 0 ? std::optional<int>(number) : std::nullopt;
}

bool EmulatorProcess::WaitForLines(std::size_t Count, std::chrono::milliseconds Guard)
{
    std::unique_lock lock(FMutex);
    // The count is tested again because FEnded also ends the wait: with Count 11 and a child that
    // ended after 5 lines, the result is false.
    return FChanged.wait_for(lock, Guard, [&] { return FLines.size() >= Count || FEnded; }) && FLines.size() >= Count;
}

std::vector<std::string> EmulatorProcess::LinesWhenQuiet(std::chrono::milliseconds Quiet, std::chrono::milliseconds Guard)
{
    const auto deadline = std::chrono::steady_clock::now() + Guard;
    std::unique_lock lock(FMutex);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::size_t before = FLines.size();
        // Each new line starts another Quiet period. An unchanged size means that the period ran
        // out or the output ended.
        FChanged.wait_for(lock, Quiet, [&] { return FLines.size() != before || FEnded; });
        if (FLines.size() == before)
            break;
    }
    return FLines;
}

std::vector<std::string> EmulatorProcess::Lines() const
{
    std::lock_guard lock(FMutex);
    return FLines;
}

bool EmulatorProcess::Running()
{
    return FChild.Running();
}

void EmulatorProcess::Signal(int Signal) const
{
    FChild.Signal(Signal);
}

int EmulatorProcess::Stop()
{
    // The readers are not joined here but in the destructor, so Lines() and Stderr() remain usable
    // afterwards.
    return ChildProcess::ExitCode(FChild.Terminate(SIGTERM, kStopGuard));
}

std::string EmulatorProcess::Stderr() const
{
    std::lock_guard lock(FMutex);
    return FErrors;
}

} // namespace zuv::test
