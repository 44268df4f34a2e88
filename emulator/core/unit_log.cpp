#include "emulator/core/unit_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zuv::emu {

namespace {

// About ten thousand lines: seconds of the panel's busiest traffic.
constexpr std::size_t kLogBudget = 1 << 20;

void Complain(const std::string& Program, const std::string& Message)
{
    std::fprintf(stderr, "%s: %s\n", Program.c_str(), Message.c_str());
}

} // namespace

// A descriptor of our own for standard output: the writer closes it, not fd 1.
UnitLog::UnitLog(std::string Program)
    : FProgram(std::move(Program)),
      FWriter(UniqueFd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)), kLogBudget, BackgroundWriter::WhenFull::DropPiece,
              [program = FProgram](int Error) { Complain(program, std::string("writing the log to standard output failed: ") + std::strerror(Error) + "; the log stops here"); })
{
}

void UnitLog::OnUnitLine(const std::string& Line)
{
    FWriter.Put(Line + "\n"); // a line not taken is counted
}

bool UnitLog::Finish(std::chrono::steady_clock::time_point Deadline)
{
    const BackgroundWriter::Outcome out = FWriter.Finish(Deadline);
    // Lines still queued when the reader never came back are dropped as well.
    const std::uint64_t dropped = out.dropped + out.unwrittenPieces;
    if (dropped > 0)
        Complain(FProgram, std::to_string(dropped) + " log line(s) dropped while standard output was not being read");
    return out.error == 0; // a failure was said when it happened
}

} // namespace zuv::emu
