#pragma once
// The codecs' end of the I2S lines: the ADC drives i2s_sdin, the DAC reads i2s_sdout.
//
// Standard I2S, 32 bit clocks per channel, MSB first: a channel's 24 data bits start one BCLK
// after its LRCLK transition, then 7 zero bits; LRCLK low is the left channel, and a frame
// starts when LRCLK falls. Like the codecs, the far end changes SDIN after BCLK falls and
// samples SDOUT when BCLK rises.
//
// Frames are numbered from the first LRCLK fall seen after Clear(): frame 0 is the first
// whole frame. The ADC sends the queued input frames in order from frame 0 (zeros once the
// queue is empty, and before frame 0); the DAC records every whole frame from frame 0 on,
// unless told to keep none (a run that never takes them, whose memory would grow by 8 bytes
// per frame for as long as it runs).
//
// Each side works in its codec's word length (SetAdc, SetDac; 24 bits, running, after
// Clear()): the ADC sends the top Bits bits of each 24-bit sample and zeros after them; the DAC
// keeps the top Bits bits of the 24 it is sent (the bits after its word are ignored), so with 20
// bits a sample arrives with its low 4 bits zero. A side that does not run (its codec inactive,
// or in a format other than I2S) sends zeros and records silence.

#include <cstdint>
#include <vector>

namespace zuv::rtl {

struct StereoSample {
    std::int32_t left = 0;  // 24-bit signed values held in int32
    std::int32_t right = 0;
    friend bool operator==(const StereoSample&, const StereoSample&) = default;
};

class I2sFarEnd {
public:
    static constexpr int kBitsPerChannel = 32;
    static constexpr int kDataBits = 24;

    // Forgets the line state, the input queue and what was received (not KeepReceived's word).
    void Clear();
    // Whether the DAC keeps the frames it receives (it does until told otherwise).
    void KeepReceived(bool Keep) { FKeep = Keep; }

    // The word length and whether the data run, for the ADC (SDIN) and the DAC (SDOUT).
    void SetAdc(bool Runs, int Bits)
    {
        FAdcRuns = Runs;
        FAdcBits = Bits;
    }
    void SetDac(bool Runs, int Bits)
    {
        FDacRuns = Runs;
        FDacBits = Bits;
    }

    // Appends frames to the ADC's queue.
    void Queue(const StereoSample* Frames, std::size_t Count);
    void Queue(const std::vector<StereoSample>& Frames) { Queue(Frames.data(), Frames.size()); }
    // Input frames queued but not yet begun.
    std::size_t Pending() const { return FInput.size() - FInputPos; }

    // One clock: the pins after the clock edge. Returns the level to drive on SDIN. Inline,
    // since it runs once per clock; the work is done only when BCLK changes.
    bool Step(bool Bclk, bool Lrclk, bool Sdout, std::uint64_t Clock)
    {
        if (Bclk == FBclk)
            return FSdin;
        FBclk = Bclk;
        if (Bclk)
            Rise(Lrclk, Sdout);
        else
            Fall(Lrclk, Clock);
        return FSdin;
    }

    // Frames received by the DAC since Clear() or the last Take(), oldest first.
    const std::vector<StereoSample>& Received() const { return FOutput; }
    // Moves the received frames out (for long runs).
    void Take(std::vector<StereoSample>& Out);
    // Number of frames begun (LRCLK falls) since the first one; 0 before it.
    std::uint64_t FramesStarted() const { return FFrames; }
    // The clock of the first LRCLK fall after Clear(); 0 before it.
    std::uint64_t FirstFrameClock() const { return FFirstFall; }
    // Frames the ADC took from the queue (the rest were zeros).
    std::uint64_t FramesSent() const { return FSentFromQueue; }

private:
    void Rise(bool Lrclk, bool Sdout);
    void Fall(bool Lrclk, std::uint64_t Clock);

    bool FBclk = false;
    bool FLrclk = false;
    bool FLrclkKnown = false;
    bool FSdin = false;
    int FPos = -1;           // BCLK falls since the channel's LRCLK transition; -1 before frame 0
    bool FRight = false;     // channel of FPos
    std::uint64_t FFrames = 0;
    std::uint64_t FFirstFall = 0;
    StereoSample FSending;   // the ADC's frame in progress
    std::uint32_t FShift = 0;
    StereoSample FReceiving; // the DAC's frame in progress
    std::vector<StereoSample> FInput;
    std::size_t FInputPos = 0;
    std::uint64_t FSentFromQueue = 0;
    std::vector<StereoSample> FOutput;
    bool FKeep = true;
    bool FAdcRuns = true, FDacRuns = true;
    int FAdcBits = kDataBits, FDacBits = kDataBits;
};

} // namespace zuv::rtl
