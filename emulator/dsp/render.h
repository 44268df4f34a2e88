#pragma once
// `zuv-emulator render`: an audio file through one filter into a 24-bit file of the same
// length and channel count, streamed in bounded memory.
//
// The input is anything AudioSource reads (audio_source.h), at 48000 Hz (or resampled to
// it, when asked); "-" is standard
// input, a FIFO is read as a stream. The output is a 24-bit PCM WAV file, or 24-bit FLAC when
// its name ends in ".flac"; "-" is standard output (always WAV). Every channel is filtered on
// its own, bit for bit as the processor's slot filter does it (fixed_biquad.h).

#include "emulator/dsp/q24_coeffs.h"

#include <functional>
#include <string>

namespace zuv::emu {

enum class RenderResult {
    Done,
    Refused, // the input or the output cannot be used (unreadable, not audio, wrong rate, ...)
    Failed,  // reading or writing failed part-way (a full disk, a closed pipe, a read error)
};

// Renders InPath into OutPath. Anything but Done comes with a one-line Error (no trailing
// newline); no partial output file is left behind then, and a file the output would have
// replaced stays as it was. SIGINT, SIGTERM and SIGHUP during the render remove the temporary
// output and end the process with status 130, 143 or 129.
RenderResult RenderAudio(const Q24Coeffs& Coeffs, const std::string& InPath, const std::string& OutPath,
                         std::string& Error);

// How an input at another rate than 48000 Hz is taken, and what is said about it.
struct RenderRate {
    bool Resample = false;   // resampled to 48000 Hz first (resampler.h), instead of refused
    bool NameOption = false; // a refusal names --resample
    // Told one line before the render starts when the input is resampled.
    std::function<void(const std::string&)> Notice;
};

// The same with Rate.
RenderResult RenderAudio(const Q24Coeffs& Coeffs, const std::string& InPath, const std::string& OutPath,
                         std::string& Error, const RenderRate& Rate);

} // namespace zuv::emu
