#pragma once
// Live sound: a test signal (white noise, or an audio file looped) through the current slot-0
// filter on an ALSA output ("default" unless named), on a thread of its own. Coefficient and
// mute changes are picked up within one period.
//
// The file is anything AudioSource reads (audio_source.h). A mono file plays on both
// channels; of more channels the first two play. A file at another rate than 48000 Hz is
// resampled to 48000 Hz on the way (this is for listening; render never resamples).

#include "emulator/dsp/q24_coeffs.h"

#include <memory>
#include <optional>
#include <string>

namespace zuv::emu {

class AudioPlayer {
public:
    // LoopFile: a file to loop instead of noise. Device: the ALSA device to play on.
    explicit AudioPlayer(std::optional<std::string> LoopFile = std::nullopt, std::string Device = "default");
    ~AudioPlayer(); // stops and joins the thread

    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Opens the device and starts playing. False with a one-line Error when there is no audio
    // device or the file cannot be used; nothing else is affected.
    bool Start(std::string& Error);

    // Thread-safe; may be called at any rate.
    void SetCoeffs(const Q24Coeffs& Coeffs);
    void SetMuted(bool Muted);

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace zuv::emu
