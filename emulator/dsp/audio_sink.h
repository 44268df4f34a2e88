#pragma once
// Where render's filtered samples go: a 24-bit WAV or FLAC writer.

#include <cstddef>
#include <string>

namespace zuv::emu {

class AudioSink {
public:
    virtual ~AudioSink() = default; // an uncommitted output is removed
    // Appends Frames frames of little-endian 24-bit samples, interleaved (Frames * channels * 3
    // bytes). False with a one-line Error on a write failure.
    virtual bool WriteRaw(const unsigned char* Data, std::size_t Frames, std::string& Error) = 0;
    // Finishes the file and publishes it. False with a one-line Error; nothing is left then.
    virtual bool Commit(std::string& Error) = 0;
};

} // namespace zuv::emu
