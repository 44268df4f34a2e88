#pragma once
// The sound as an option of the build: sound_option.cpp when the build has live sound (the
// zuv_emulator_audio target), no_sound_option.cpp otherwise. Nothing else in the live program
// knows which one it got.

#include "emulator/cli/command_line.h"
#include "emulator/core/emulator_session.h"

#include <memory>
#include <string>

namespace zuv::emu {

// The slot-0 filter heard on a sound output, switched on and off while the emulator runs. Fed
// like any other observer of the session: it keeps the filter and the mute state, so that sound
// switched on later plays what the processor holds then.
class LiveSound : public EmulatorSession::Observer {
public:
    // Starts playing (again). False with a one-line Error when it cannot (no audio device, a
    // file that cannot be used, a build without sound); nothing else is affected.
    virtual bool Play(std::string& Error) = 0;
    virtual void Stop() = 0;
    virtual bool Playing() const = 0;
    // The output it plays on, as the user named it ("default" unless --audio-device).
    virtual std::string Output() const = 0;
};

// The sound for Opt (its output and test signal), not playing yet. Never null.
std::unique_ptr<LiveSound> MakeLiveSound(const LiveOptions& Opt);

} // namespace zuv::emu
