#pragma once
// The test signal of live sound: white noise, or an audio file looped, as 48 kHz stereo
// frames of 24-bit samples. The file is anything AudioSource reads (audio_source.h); a mono
// file gives both channels, of more channels the first two are taken, and a file at another
// rate than 48000 Hz is resampled to 48000 Hz on the way (libsoxr, for listening).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zuv::emu {

class PlaySource {
public:
    static constexpr unsigned kRate = 48000;
    static constexpr unsigned kChannels = 2;

    PlaySource();
    ~PlaySource();
    PlaySource(const PlaySource&) = delete;
    PlaySource& operator=(const PlaySource&) = delete;

    // File: the file to loop; none: noise (-12 dBFS, the same sequence on every run). False
    // with a one-line Error when the file cannot be used.
    bool Open(const std::optional<std::string>& File, std::string& Error);

    // Writes the next Frames frames into Out (left, right, left, ...). A file that gives
    // nothing any more (it is empty, no longer reads, or is a stream that cannot be rewound)
    // gives silence from then on.
    void Fill(std::int32_t* Out, std::size_t Frames);

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace zuv::emu
