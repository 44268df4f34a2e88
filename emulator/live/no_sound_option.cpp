// A build without live sound: --play says so once and the emulator goes on.

#include "emulator/live/live_sound.h"

#include <cstdio>

namespace zuv::emu {

std::unique_ptr<EmulatorSession::Observer> StartLiveSound(const LiveOptions& Opt)
{
    if (Opt.play)
        std::fprintf(stderr, "zuv-emulator: no sound in this build; going on without it\n");
    return nullptr;
}

} // namespace zuv::emu
