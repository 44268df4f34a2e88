#pragma once
// An ALSA output for live sound: 48 kHz stereo, 32-bit samples, about 40 ms of buffer, opened
// non-blocking so that a missing or busy device fails at once and a full one never blocks
// the caller. Underruns (the device ran dry) are recovered and counted.

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zuv::emu {

class PcmOutput {
public:
    PcmOutput();
    ~PcmOutput(); // drops what was not played yet
    PcmOutput(const PcmOutput&) = delete;
    PcmOutput& operator=(const PcmOutput&) = delete;

    // Opens Device ("default", or any ALSA name). False with a one-line Error.
    bool Open(const std::string& Device, std::string& Error);
    // Frames per period of the opened device.
    std::size_t PeriodFrames() const;

    // Frames the device takes now without waiting.
    std::size_t Room();
    // Plays Frames frames of 24-bit samples (left, right, ...), as many as the device takes now.
    // Returns the frames taken (0 when it is full), or -1 when the device failed in a way it
    // does not recover from.
    long Write(const std::int32_t* Samples, std::size_t Frames);
    // Waits at most TimeoutMs for room.
    void Wait(int TimeoutMs);
    // The descriptors that wake a poll when room comes (look again with Room()).
    std::vector<pollfd> PollFds();

    // Underruns so far: times the device ran dry before the next samples came.
    std::uint64_t Underruns() const;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace zuv::emu
