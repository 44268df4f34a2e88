/*
 * Runs a shell command and collects its standard output, giving a value only when the command ends
 * with status 0.
 */
#include "tests/support/shell_command.h"

#include <cstdio>
#include <memory>

namespace zuv::test {

namespace {

// Closes a popen stream left open by an early return.
struct TPipeCloser {
    void operator()(FILE* Pipe) const { ::pclose(Pipe); }
};

} // namespace

std::optional<std::string> ShellOutput(const std::string& Command)
{
    std::unique_ptr<FILE, TPipeCloser> pipe(::popen(Command.c_str(), "r"));
    if (!pipe)
        return std::nullopt;
    std::string out;
    char buf[256];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe.get()))
        out.append(buf, n);
    // release() gives up ownership first, so the deleter cannot close the stream a second time.
    if (::pclose(pipe.release()) != 0)
        return std::nullopt;
    return out;
}

bool HaveProgram(const std::string& Program)
{
    // Output is discarded; an empty string still counts as success.
    return ShellOutput("command -v " + Program + " >/dev/null 2>&1").has_value();
}

} // namespace zuv::test
