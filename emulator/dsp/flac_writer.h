#pragma once
// Writes 24-bit FLAC (48000 Hz, any channel count up to FLAC's 8) through libsndfile into an
// OutputFile's temporary file, renamed onto the target only when complete; libsndfile is
// loaded then (sndfile_library.h).

#include "emulator/dsp/audio_sink.h"
#include "emulator/dsp/output_file.h"
#include "emulator/dsp/sndfile_library.h"

#include <memory>
#include <string>
#include <vector>

namespace zuv::emu {

class InterruptGuard;

class FlacWriter : public AudioSink {
public:
    ~FlacWriter() override;
    // False with a one-line Error when the output is refused or cannot be made (standard
    // output, more than 8 channels); nothing is left behind then.
    bool Create(const std::string& Path, int Channels, InterruptGuard* Guard, std::string& Error);
    bool WriteRaw(const unsigned char* Data, std::size_t Frames, std::string& Error) override;
    bool Commit(std::string& Error) override;

private:
    SndfileLibrary FLibrary;
    OutputFile FOut;
    SndfileHandle FFile;
    int FChannels = 0;
    std::vector<std::int32_t> FSamples;
};

} // namespace zuv::emu
