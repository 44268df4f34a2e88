// The live program's sound: the slot-0 filter heard through the audio player.

#include "emulator/audio/audio_player.h"
#include "emulator/live/live_sound.h"

#include <optional>
#include <utility>

namespace zuv::emu {

namespace {

// Coefficients and mute state are kept whether or not a player exists, so a player made later by
// Play begins with what was set before it. Playing() reports only whether FPlayer is held.
class PlayerSound : public LiveSound {
public:
    PlayerSound(std::optional<std::string> File, std::string Device) : FFile(std::move(File)), FDevice(std::move(Device)) {}

    void OnRunningSlot(const Q24Coeffs& Coeffs) override
    {
        FCoeffs = Coeffs;
        if (FPlayer)
            FPlayer->SetCoeffs(Coeffs);
    }
    void OnMuted(bool Muted) override
    {
        FMuted = Muted;
        if (FPlayer)
            FPlayer->SetMuted(Muted);
    }

    bool Play(std::string& Error) override
    {
        if (FPlayer)
            return true;
        // The player stays local until Start succeeds. On failure it is destroyed on return and
        // FPlayer stays null, so a later Play tries again with a new one instead of returning true
        // at the check above.
        auto player = std::make_unique<AudioPlayer>(FFile, FDevice);
        player->SetCoeffs(FCoeffs);
        player->SetMuted(FMuted);
        if (!player->Start(Error))
            return false;
        FPlayer = std::move(player);
        return true;
    }
    void Stop() override { FPlayer.reset(); }
    bool Playing() const override { return FPlayer != nullptr; }
    std::string Output() const override { return FDevice; }

private:
    std::optional<std::string> FFile;
    std::string FDevice;
    Q24Coeffs FCoeffs{};
    bool FMuted = false;
    std::unique_ptr<AudioPlayer> FPlayer;
};

} // namespace

std::unique_ptr<LiveSound> MakeLiveSound(const LiveOptions& Opt)
{
    return std::make_unique<PlayerSound>(Opt.playFile, Opt.audioDevice.value_or("default"));
}

} // namespace zuv::emu
