/*
 * Turns parsed render options into one RenderAudio call and maps its result to an exit status. The
 * filter comes either as ready coefficients or designed from units, and a refused design ends the
 * run before the input is touched.
 */
#include "emulator/cli/render_run.h"

#include "design/engineering_units.h"
#include "emulator/dsp/render.h"

#include <malloc.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <string>

namespace zuv::emu {

// Requests under 32 MiB then come from the heap, which grows with 16 MiB to spare; larger ones may
// still get a mapping.
void PrepareForRender()
{
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, INT_MAX);
    ::mallopt(M_TOP_PAD, 16 << 20);
}

int RunRenderForm(const RenderOptions& Opt)
{
    // Used as they stand only when no units were given; the designed section replaces them
    // otherwise.
    Q24Coeffs coeffs = Opt.coeffs;
    if (Opt.units) {
        std::string why;
        const std::optional<TEngineeringSetting> setting =
            EngineeringSetting(Opt.units->response, Opt.units->hz, Opt.units->q, Opt.units->grid, why);
        if (!setting)
            return Usage(why);
        const TBiquadCoeffs c = DesignSetting(*setting);
        coeffs = {c.B0, c.B1, c.B2, c.A1, c.A2};
        std::fprintf(stderr, "zuv-emulator: %s\n", setting->Said.c_str());
    }
    RenderRate rate;
    rate.Resample = Opt.resample;
    rate.NameOption = true;
    rate.Notice = [](const std::string& Line) { std::fprintf(stderr, "zuv-emulator: %s\n", Line.c_str()); };
    std::string error;
    switch (RenderAudio(coeffs, Opt.in, Opt.out, error, rate)) {
    case RenderResult::Done:
        return kExitOk;
    case RenderResult::Refused:
        return Refuse(error);
    case RenderResult::Failed:
        break;
    }
    return Fail(error);
}

} // namespace zuv::emu
