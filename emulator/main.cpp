// zuv-emulator: the audio processor on a virtual serial port, plus two offline helpers.
// See UsageText() for the forms; the unit line format is in emulator/core/emulator_session.h.
//
// This program carries no Qt, so that --help, decode, render and argument errors start as fast
// as a plain tool. The live forms (window or --headless) are checked here, then this process
// becomes zuv-emulator-live (same arguments, same process id): the program beside this one in
// a build tree, or the one in the libexec folder of an installation.

#include "emulator/cli/command_line.h"
#include "emulator/core/emulator_session.h"

#ifdef ZUV_EMULATOR_HAS_DSP
#include "emulator/dsp/render.h"
#endif

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using zuv::ByteString;
using zuv::emu::EmulatorSession;
using zuv::emu::Fail;
using zuv::emu::Form;
using zuv::emu::kExitOk;
using zuv::emu::kExitUsage;
using zuv::emu::Q24Coeffs;
using zuv::emu::Refuse;
using zuv::emu::Usage;

constexpr std::size_t kFileChunk = 65536;
constexpr std::string_view kLiveName = ZUV_EMULATOR_LIVE_NAME;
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

class FdCloser {
public:
    explicit FdCloser(int Fd) : FFd(Fd) {}
    ~FdCloser()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int FFd;
};

// Every capture that cannot be read (missing, a folder, a failing read) is refused with one
// line and status 2; lines already printed for a capture that fails part-way stay printed.
int RunDecode(const std::vector<std::string>& Args)
{
    if (Args.size() != 1)
        return Usage("decode takes exactly one FILE");
    const std::string& path = Args[0];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Refuse("cannot read " + path + ": " + std::strerror(errno));
    const FdCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Refuse("cannot read " + path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return Refuse("cannot read " + path + ": " + std::strerror(EISDIR));

    LinePrinter printer;
    EmulatorSession session(&printer);
    ByteString chunk(kFileChunk, '\0');
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            std::fflush(stdout);
            return Refuse("cannot read " + path + ": " + std::strerror(error));
        }
        if (got == 0)
            break;
        session.Feed(zuv::ByteView(chunk.data(), static_cast<std::size_t>(got)));
    }
    session.Finish();
    std::fflush(stdout);
    return kExitOk;
}

// ---- render ---------------------------------------------------------------------------------

std::optional<Q24Coeffs> ParseCoeffs(std::string_view Text)
{
    std::array<std::int32_t, 5> v{};
    std::size_t k = 0;
    const char* p = Text.data();
    const char* end = Text.data() + Text.size();
    while (k < v.size()) {
        const auto [next, ec] = std::from_chars(p, end, v[k]);
        if (ec != std::errc() || next == p)
            return std::nullopt;
        p = next;
        ++k;
        if (k < v.size()) {
            if (p == end || *p != ',')
                return std::nullopt;
            ++p;
        }
    }
    if (p != end)
        return std::nullopt;
    return Q24Coeffs{v[0], v[1], v[2], v[3], v[4]};
}

int RunRender(const std::vector<std::string>& Args)
{
    if (Args.size() != 4 || Args[0] != "--coeffs")
        return Usage("render takes --coeffs B0,B1,B2,A1,A2 IN.wav OUT.wav");
    const std::optional<Q24Coeffs> coeffs = ParseCoeffs(Args[1]);
    if (!coeffs)
        return Usage("--coeffs wants five signed 32-bit integers separated by commas, got '" + Args[1] + "'");
#ifdef ZUV_EMULATOR_HAS_DSP
    std::string error;
    if (!zuv::emu::RenderWav(*coeffs, Args[2], Args[3], error))
        return Refuse(error);
    return kExitOk;
#else
    return Fail("render is not part of this build");
#endif
}

// ---- live -----------------------------------------------------------------------------------

// The live program's path: beside this program first (a build tree), then in the libexec
// folder of an installation. Empty when neither exists.
std::string FindLive()
{
    std::array<char, PATH_MAX> self{};
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0)
        return {};
    const std::string exe(self.data(), static_cast<std::size_t>(n));
    const std::string dir = exe.substr(0, exe.find_last_of('/') + 1);
    for (const std::string& candidate : {dir + std::string(kLiveName), dir + std::string(kLiveFromBin) + "/" + std::string(kLiveName)}) {
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Replaces this process with the live program; returns only on failure (status 1).
int RunLive(char** argv)
{
    const std::string live = FindLive();
    if (live.empty())
        return Fail("cannot find " + std::string(kLiveName) + ", which runs the processor, beside this program");
    ::execv(live.c_str(), argv);
    return Fail("cannot start " + live + ": " + std::strerror(errno));
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    switch (zuv::emu::FormOf(args)) {
    case Form::Help: {
        const std::string_view text = zuv::emu::UsageText();
        std::fwrite(text.data(), 1, text.size(), stdout);
        return kExitOk;
    }
    case Form::Decode:
        return RunDecode(std::vector<std::string>(args.begin() + 1, args.end()));
    case Form::Render:
        return RunRender(std::vector<std::string>(args.begin() + 1, args.end()));
    case Form::Live:
        break;
    }
    if (!zuv::emu::ParseLive(args))
        return kExitUsage;
    return RunLive(argv);
}
