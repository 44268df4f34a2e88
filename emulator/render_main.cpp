// zuv-emulator-render: the render form of zuv-emulator, started by zuv-emulator in its own
// process with the same arguments. It is the one part of the emulator that reads and writes
// audio files; libsndfile and the codec libraries behind it it loads only for a file that
// needs them (not WAV, or FLAC output). Run alone it behaves the same.

#include "cli/last_resort.h"
#include "design/engineering_units.h"
#include "emulator/cli/command_line.h"
#include "emulator/dsp/render.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <optional>
#include <string>
#include <sys/prctl.h>

namespace {

int RunRender(const zuv::emu::RenderOptions& Opt)
{
    zuv::emu::Q24Coeffs coeffs = Opt.coeffs;
    if (Opt.units) {
        std::string why;
        const std::optional<zuv::TEngineeringSetting> setting =
            zuv::EngineeringSetting(Opt.units->response, Opt.units->hz, Opt.units->q, Opt.units->grid, why);
        if (!setting)
            return zuv::emu::Usage(why);
        const zuv::TBiquadCoeffs c = zuv::DesignSetting(*setting);
        coeffs = {c.B0, c.B1, c.B2, c.A1, c.A2};
        std::fprintf(stderr, "zuv-emulator: %s\n", setting->Said.c_str());
    }
    zuv::emu::RenderRate rate;
    rate.Resample = Opt.resample;
    rate.NameOption = true;
    rate.Notice = [](const std::string& Line) { std::fprintf(stderr, "zuv-emulator: %s\n", Line.c_str()); };
    std::string error;
    switch (zuv::emu::RenderAudio(coeffs, Opt.in, Opt.out, error, rate)) {
    case zuv::emu::RenderResult::Done:
        return zuv::emu::kExitOk;
    case zuv::emu::RenderResult::Refused:
        return zuv::emu::Refuse(error);
    case zuv::emu::RenderResult::Failed:
        break;
    }
    return zuv::emu::Fail(error);
}

} // namespace

namespace {

int Main(int argc, char** argv)
{
    // Seen by ps and top under the name the user typed, as before the hand-over.
    ::prctl(PR_SET_NAME, "zuv-emulator", 0, 0, 0);
    // The render makes its buffers once, sized to the file, and gives them back only with the
    // process: they come from the heap instead of a mapping each, and the heap is never
    // trimmed, so that freeing them at the end costs no unmapping (nor the other cores' TLB
    // flushes that unmapping memory of a threaded process brings).
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, INT_MAX);
    ::mallopt(M_TOP_PAD, 16 << 20);
    // A closed output pipe is reported as a failed write (status 1), not a silent death; so is
    // a file past the size limit (ulimit -f), whose temporary file is then removed.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    const std::optional<zuv::emu::Command> cmd = zuv::emu::ParseCommandLine(argc, argv);
    if (!cmd)
        return zuv::emu::kExitUsage;
    if (const std::optional<int> rc = zuv::emu::AnswerTextForm(*cmd))
        return *rc;
    if (cmd->form != zuv::emu::Form::Render)
        return zuv::emu::Usage("decode and the live forms are forms of zuv-emulator, not of its render program");
    return RunRender(cmd->render);
}

} // namespace

// Whatever the run throws ends it in one line and status 1, once its objects are gone.
int main(int argc, char** argv)
{
    return zuv::cli::RunToTheEnd("zuv-emulator", [&] { return Main(argc, argv); });
}
