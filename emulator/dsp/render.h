#pragma once
// `zuv-emulator render`: a 16- or 24-bit PCM WAV (mono or stereo, 48 kHz) through one filter
// into a 24-bit WAV of the same length and channel count, streamed in bounded memory.

#include "emulator/dsp/q24_coeffs.h"

#include <string>

namespace zuv::emu {

// Renders InPath into OutPath. Returns false with a one-line Error (no trailing newline) when
// the input cannot be read or is not a supported WAV, or the output cannot be written; no
// partial output file is left behind then.
bool RenderWav(const Q24Coeffs& Coeffs, const std::string& InPath, const std::string& OutPath, std::string& Error);

} // namespace zuv::emu
