// A build without live sound: asked to play, it says so, and the emulator goes on.

#include "emulator/live/live_sound.h"

namespace zuv::emu {

namespace {

class NoSound : public LiveSound {
public:
    explicit NoSound(std::string Device) : FDevice(std::move(Device)) {}
    bool Play(std::string& Error) override
    {
        Error = "no sound in this build";
        return false;
    }
    void Stop() override {}
    bool Playing() const override { return false; }
    std::string Output() const override { return FDevice; }

private:
    std::string FDevice;
};

} // namespace

std::unique_ptr<LiveSound> MakeLiveSound(const LiveOptions& Opt)
{
    return std::make_unique<NoSound>(Opt.audioDevice.value_or("default"));
}

} // namespace zuv::emu
