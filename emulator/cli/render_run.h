#pragma once
// The render form, run in zuv-emulator's own process: it loads libsndfile and the codec
// libraries behind it only for a file that needs them (not WAV, or FLAC output), and libsoxr
// only to resample.

#include "emulator/cli/command_line.h"

namespace zuv::emu {

// Sets the process up for a render: its buffers are made once, sized to the file, and given
// back only with the process, so they come from the heap instead of a mapping each, and the
// heap is never trimmed (freeing them at the end costs no unmapping, nor the other cores' TLB
// flushes that unmapping memory of a threaded process brings).
void PrepareForRender();

// Renders as Opt says; the exit status (0, 1 for a failure part-way, 2 for a refusal), after
// one line on standard error for anything but success.
int RunRenderForm(const RenderOptions& Opt);

} // namespace zuv::emu
