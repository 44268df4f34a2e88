#pragma once
// Live sound: a test signal (white noise, or a WAV file looped) through the current slot-0
// filter on the default ALSA output, on a thread of its own. Coefficient and mute changes are
// picked up within one period.

#include "emulator/dsp/q24_coeffs.h"

#include <memory>
#include <optional>
#include <string>

namespace zuv::emu {

class AudioPlayer {
public:
    // LoopFile: a WAV to loop instead of noise.
    explicit AudioPlayer(std::optional<std::string> LoopFile = std::nullopt);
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
