#include "emulator/audio/audio_player.h"

namespace zuv::emu {

struct AudioPlayer::Impl {
    std::optional<std::string> LoopFile;
};

AudioPlayer::AudioPlayer(std::optional<std::string> LoopFile) : FImpl(std::make_unique<Impl>())
{
    FImpl->LoopFile = std::move(LoopFile);
}

AudioPlayer::~AudioPlayer() = default;

bool AudioPlayer::Start(std::string& Error)
{
    Error = "audio: not available yet";
    return false;
}

void AudioPlayer::SetCoeffs(const Q24Coeffs&) {}
void AudioPlayer::SetMuted(bool) {}

} // namespace zuv::emu
