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

// Opens InPath into Source and creates OutPath with Source's channels as Sink, under Guard.
// Returns false with a one-line Error (the render is refused then) when the input cannot be
// read or is not at 48000 Hz, or the output cannot be created; Sink stays empty then.
bool OpenRenderFiles(const std::string& InPath, const std::string& OutPath, InterruptGuard& Guard,
                     AudioSource& Source, std::unique_ptr<AudioSink>& Sink, std::string& Error);

} // namespace zuv::emu
