#pragma once
// An input at another rate than 48000 Hz, read as 48000 Hz samples for render --resample:
// libsoxr at the quality the live player uses for a looped file (SOXR_HQ), every channel
// through the same resampler. The samples come out on the 24-bit scale, rounded to nearest
// (ties to even) and saturated as AudioSource rounds floating-point input, so that the render
// after it is bit-true to this resampled input.

#include "emulator/dsp/audio_source.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zuv::emu {

class Resampler {
public:
    // For Source, already open, to OutRate. Check Ok() (Error tells why it is not).
    Resampler(AudioSource& Source, int OutRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    bool Ok(std::string& Error) const;

    // Reads up to MaxFrames resampled frames, interleaved; Got is 0 once the input and what the
    // resampler held back are used up. False with a one-line Error on a read failure.
    bool ReadSamples(std::int32_t* Out, std::size_t MaxFrames, std::size_t& Got, std::string& Error);

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace zuv::emu
