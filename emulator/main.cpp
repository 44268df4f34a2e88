// zuv-emulator: the audio processor on a virtual serial port, plus two offline helpers.
// See UsageText() for the forms; the unit line format is in emulator/core/unit_line.h.
//
// This program loads neither Qt nor an audio library, so that --help, --version, decode and
// argument errors start as fast as a plain tool, and the hand-overs below cost little. It
// renders in its own process (render_run.h), loading libsndfile or libsoxr only for a file
// that needs them. For the live forms (window or --headless) this process becomes the program
// that runs the form (same arguments, same process id, so signals and exit statuses are its
// own): zuv-emulator-live, or for --headless without --play zuv-emulator-headless, the same
// run without the window and the sound that starts without loading their libraries
// (zuv-emulator-live when it is missing). Each is looked for beside this program (a build
// tree), then in the libexec folder of an installation.

#include "cli/last_resort.h"
#include "common/quoting.h"
#include "common/unique_fd.h"
#include "emulator/cli/command_line.h"
#include "emulator/cli/render_run.h"
#include "emulator/core/emulator_session.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using zuv::ByteString;
using zuv::UniqueFd;
using zuv::emu::Command;
using zuv::emu::EmulatorSession;
using zuv::emu::Fail;
using zuv::emu::Form;
using zuv::emu::kExitOk;
using zuv::emu::Refuse;

constexpr std::size_t kFileChunk = 65536;
constexpr std::string_view kLiveName = ZUV_EMULATOR_LIVE_NAME;
constexpr std::string_view kHeadlessName = ZUV_EMULATOR_HEADLESS_NAME;
constexpr std::string_view kLiveFromBin = ZUV_EMULATOR_LIVE_FROM_BIN; // relative to this program's folder

// ---- decode ---------------------------------------------------------------------------------

class LinePrinter : public EmulatorSession::Observer {
public:
    void OnUnitLine(const std::string& Line) override
    {
        std::fwrite(Line.data(), 1, Line.size(), stdout);
        std::fputc('\n', stdout);
    }
};

// Every capture that cannot be read (missing, a folder, a failing read) is refused with one
// line and status 2; lines already printed for a capture that fails part-way stay printed.
// Standard output that cannot be written ends the run with one line and status 1.
int RunDecode(const std::string& Path)
{
    // "-" is standard input, read through a descriptor of our own.
    const bool standardInput = Path == "-";
    const std::string name = standardInput ? std::string("standard input") : zuv::Quoted(Path);
    const UniqueFd fd(standardInput ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(Path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid())
        return Refuse("cannot read " + name + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return Refuse("cannot read " + name + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return Refuse("cannot read " + name + ": " + std::strerror(EISDIR));

    LinePrinter printer;
    EmulatorSession session(&printer);
    ByteString chunk(kFileChunk, '\0');
    for (;;) {
        const ssize_t got = ::read(fd.Get(), chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            if (const int rc = zuv::emu::FinishStandardOutput(); rc != kExitOk)
                return rc;
            return Refuse("cannot read " + name + ": " + std::strerror(error));
        }
        if (got == 0)
            break;
        session.Feed(zuv::ByteView(chunk.data(), static_cast<std::size_t>(got)));
        if (std::ferror(stdout))
            break; // the lines have nowhere to go; the flush below reports it
    }
    session.Finish();
    return zuv::emu::FinishStandardOutput();
}

// ---- hand-over ------------------------------------------------------------------------------

// The path of the program Name that runs a form: beside this program first (a build tree),
// then in the libexec folder of an installation. Empty when neither exists.
std::string FindProgram(std::string_view Name)
{
    std::array<char, PATH_MAX> self{};
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0)
        return {};
    const std::string exe(self.data(), static_cast<std::size_t>(n));
    const std::string dir = exe.substr(0, exe.find_last_of('/') + 1);
    for (const std::string& candidate : {dir + std::string(Name), dir + std::string(kLiveFromBin) + "/" + std::string(Name)}) {
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Replaces this process with Program, given this command line; returns only on failure
// (status 1, after one line).
int HandOver(const std::string& Program, char** argv)
{
    ::execv(Program.c_str(), argv);
    return Fail("cannot start " + Program + ": " + std::strerror(errno));
}

// Replaces this process with the live program Opt needs; returns only on failure (status 1).
int RunLive(const zuv::emu::LiveOptions& Opt, char** argv)
{
    std::string live = Opt.headless && !Opt.play ? FindProgram(kHeadlessName) : std::string();
    if (live.empty())
        live = FindProgram(kLiveName);
    if (live.empty())
        return Fail("cannot find " + std::string(kLiveName) + ", which runs the processor, beside this program");
    return HandOver(live, argv);
}

} // namespace

namespace {

int Main(int argc, char** argv)
{
    // A closed output pipe is reported as a failed write (status 1), not a silent death. The
    // live programs ignore the signal as well, so handing it on as ignored is right. The same
    // for a file past the size limit (ulimit -f), whose temporary file a render then removes.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    const std::optional<Command> cmd = zuv::emu::ParseCommandLine(argc, argv);
    if (!cmd)
        return zuv::emu::kExitUsage;
    if (const std::optional<int> rc = zuv::emu::AnswerTextForm(*cmd))
        return *rc;
    switch (cmd->form) {
    case Form::Help:
    case Form::Version:
        break;
    case Form::Decode:
        return RunDecode(cmd->decode.file);
    case Form::Render:
        zuv::emu::PrepareForRender();
        return zuv::emu::RunRenderForm(cmd->render);
    case Form::Live:
        break;
    }
    return RunLive(cmd->live, argv);
}

} // namespace

// Whatever the run throws ends it in one line and status 1, once its objects are gone.
int main(int argc, char** argv)
{
    return zuv::cli::RunToTheEnd("zuv-emulator", [&] { return Main(argc, argv); });
}
