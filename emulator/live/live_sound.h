#pragma once
// The sound as an option of the build: sound_option.cpp when the build has live sound (the
// zuv_emulator_audio target), no_sound_option.cpp otherwise. Nothing else in the live program
// knows which one it got.

#include "emulator/cli/command_line.h"
#include "emulator/core/emulator_session.h"

#include <memory>

namespace zuv::emu {

// Starts the sound that Opt asks for (--play), fed like any other observer of the session.
// Returns nullptr when none is asked for, and when it cannot play (after one line on standard
// error: the emulator goes on without sound).
std::unique_ptr<EmulatorSession::Observer> StartLiveSound(const LiveOptions& Opt);

} // namespace zuv::emu
