#pragma once
// `zuv-rtl-sim render`: the samples of a WAV file through the RTL's I2S pins and slot-0
// filter, with the same inputs, output format and refusals as `zuv-emulator render`, so the two
// outputs can be compared byte for byte.
//
// The processor is reset, slot 0 is loaded over the serial line (the coefficient block write
// at 2000 and the commit word 0x500 at 2020, as a panel sends them), and once that has taken
// effect the file's frames go out on SDIN, one per I2S frame; each output frame is taken from
// SDOUT two frames later. A mono file's sample goes out on both channels and the left one is
// kept.

#include "emulator/dsp/q24_coeffs.h"

#include <cstdint>
#include <string>

namespace zuv::rtl {

struct RenderStats {
    std::uint64_t frames = 0;
    std::uint64_t clocks = 0;
};

// Renders InPath into OutPath. Returns false with a one-line Error when the input cannot be
// read or is not a supported WAV, or the output cannot be written (then no output is left).
// VcdPath non-empty: the waveforms go there too.
bool RenderWavThroughRtl(const emu::Q24Coeffs& Coeffs, const std::string& InPath, const std::string& OutPath,
                         std::string& Error, const std::string& VcdPath = {}, RenderStats* Stats = nullptr);

// The bytes that load Coeffs into slot 0 (two frames for address F1, stuffed).
std::string SlotZeroLoad(const emu::Q24Coeffs& Coeffs);

} // namespace zuv::rtl
