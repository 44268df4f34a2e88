#pragma once
// zuv-rtl-sim --play: the design heard live. The test signal (noise, or a file looped, as
// zuv-emulator --play has it) goes in on the codec's ADC line (SDIN), and what the design sends
// on the DAC line (SDOUT) is played on an ALSA output. The model runs in slices of 2 ms of its
// time whenever the output has room for one, so it keeps in step with the sound card, and the
// serial line runs in the same clock between them. While the design has no audio clocks (its
// codec not set up yet) a slice plays silence.
//
// When the model runs slower than real time the output runs dry: that is said once on standard
// error and counted, and the count is told at the end.

#include "emulator/audio/pcm_output.h"
#include "emulator/audio/play_source.h"
#include "rtl/sim/rtl_harness.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zuv::rtl {

class RtlSound {
public:
    static constexpr std::size_t kSliceFrames = 96; // 2 ms at 48 kHz
    static constexpr std::uint64_t kSliceClocks = kSliceFrames * RtlHarness::kClocksPerFrame;

    // Name: the program's name for its messages.
    RtlSound(RtlHarness& Rtl, std::string Name);

    // Opens the test signal (File, or noise) and the ALSA output Device. False with a one-line
    // Error when either cannot be used.
    bool Open(const std::optional<std::string>& File, const std::string& Device, std::string& Error);

    // True when the output has room for a slice now.
    bool Wanted();
    // The descriptors that wake a poll when the output has room again.
    std::vector<pollfd> PollFds() { return FOut.PollFds(); }
    // Around each slice of kSliceClocks: the input frames queued on SDIN, then the frames the
    // DAC line carried played. False when the output has failed for good (said on standard error).
    void BeforeSlice();
    bool AfterSlice();

    std::uint64_t Underruns() const { return FOut.Underruns(); }

private:
    RtlHarness& FRtl;
    std::string FName;
    emu::PlaySource FSource;
    emu::PcmOutput FOut;
    std::vector<std::int32_t> FInput;  // interleaved frames from the source
    std::vector<StereoSample> FFrames; // input frames for SDIN, then the frames received
    std::vector<std::int32_t> FPlay;   // interleaved frames to play
    std::size_t FPlayAt = 0;           // frames of FPlay already taken by the output
    bool FToldSlow = false;
    bool FFailed = false;              // the output refused a write: the sound is over
};

} // namespace zuv::rtl
