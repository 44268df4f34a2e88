// The live program's sound: the slot-0 filter heard through the audio player.

#include "emulator/audio/audio_player.h"
#include "emulator/live/live_sound.h"

#include <cstdio>

namespace zuv::emu {

namespace {

class PlayerObserver : public EmulatorSession::Observer {
public:
    explicit PlayerObserver(std::unique_ptr<AudioPlayer> Player) : FPlayer(std::move(Player)) {}
    void OnSlot0(const Q24Coeffs& Coeffs) override { FPlayer->SetCoeffs(Coeffs); }
    void OnMuted(bool Muted) override { FPlayer->SetMuted(Muted); }

private:
    std::unique_ptr<AudioPlayer> FPlayer;
};

} // namespace

std::unique_ptr<EmulatorSession::Observer> StartLiveSound(const LiveOptions& Opt)
{
    if (!Opt.play)
        return nullptr;
    auto player = std::make_unique<AudioPlayer>(Opt.playFile, Opt.audioDevice.value_or("default"));
    std::string error;
    if (!player->Start(error)) {
        std::fprintf(stderr, "zuv-emulator: %s; going on without sound\n", error.c_str());
        return nullptr;
    }
    return std::make_unique<PlayerObserver>(std::move(player));
}

} // namespace zuv::emu
