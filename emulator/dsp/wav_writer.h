#pragma once
// Writes a 24-bit PCM WAV file at 48000 Hz, any channel count, through an OutputFile: a path
// gets a temporary file beside it that replaces the target only on Commit, "-" is standard
// output (see output_file.h for which targets are refused and what carries over).
//
// The header is plain PCM (format tag 1). When the length is known in advance it is written
// exact at once. When it is not (an input read as a stream), the header first claims the
// largest sizes a WAV file can hold, the convention readers take as "up to the end"; an
// output that can be rewritten in place (a file, a standard output that is a regular file)
// gets the true sizes on Commit, a pipe keeps the claim.

#include "emulator/dsp/audio_sink.h"
#include "emulator/dsp/output_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zuv::emu {

class InterruptGuard;

class WavWriter : public AudioSink {
public:
    // Creates the output for Frames frames (nullopt: not known) of Channels channels; the
    // header goes out with the first samples (so that a failing write is reported as one).
    // Guard: see OutputFile::Create. False with a one-line Error when the target is refused,
    // the folder is not writable or the size exceeds what a WAV file can hold; nothing is
    // created then.
    bool Create(const std::string& Path, int Channels, std::optional<std::uint64_t> Frames, InterruptGuard* Guard,
                std::string& Error);

    // Appends Frames frames packed as little-endian 24-bit samples, interleaved
    // (Frames * Channels * 3 bytes). False with a one-line Error on a write failure or when
    // more frames arrive than were announced or a WAV file can hold.
    bool WriteRaw(const unsigned char* Data, std::size_t Frames, std::string& Error) override;

    // Checks that every announced frame was written, completes the header where it can be
    // rewritten, and publishes the file. False with a one-line Error otherwise; the temporary
    // file is then removed.
    bool Commit(std::string& Error) override;

    const std::string& Name() const { return FOut.Name(); }

private:
    bool WriteHeader(std::string& Error);

    OutputFile FOut;
    bool FHeaderWritten = false;
    int FChannels = 0;
    std::optional<std::uint64_t> FFrames;
    std::uint64_t FWritten = 0;
};

} // namespace zuv::emu
