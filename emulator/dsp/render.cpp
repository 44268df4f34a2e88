#include "emulator/dsp/render.h"

namespace zuv::emu {

bool RenderWav(const Q24Coeffs&, const std::string&, const std::string&, std::string& Error)
{
    Error = "render: not available yet";
    return false;
}

} // namespace zuv::emu
