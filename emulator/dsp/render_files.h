#pragma once
// The two ends of a render: the input opened and checked for the one rate the filter is
// designed for (48000 Hz), and the output created as 24-bit FLAC when its name ends in ".flac"
// (in any case), as 24-bit WAV otherwise. Shared by every program that renders a file.

#include "emulator/dsp/audio_sink.h"
#include "emulator/dsp/audio_source.h"
#include "emulator/dsp/interrupt_guard.h"

#include <memory>
#include <string>

namespace zuv::emu {

// What an input at another rate than 48000 Hz gets.
enum class OtherRate {
    Refused,           // refused, and nothing more said
    RefusedNamingHow,  // refused with a hint at --resample, for the program that has it
    Resampled,         // taken: the caller resamples it (the output's length is then not known)
};

// Opens InPath into Source and creates OutPath with Source's channels as Sink, under Guard.
// Returns false with a one-line Error (the render is refused then) when the input cannot be
// read or is at another rate that Rate refuses, or the output cannot be created; Sink stays
// empty then.
bool OpenRenderFiles(const std::string& InPath, const std::string& OutPath, InterruptGuard& Guard,
                     AudioSource& Source, std::unique_ptr<AudioSink>& Sink, std::string& Error,
                     OtherRate Rate = OtherRate::Refused);

} // namespace zuv::emu
