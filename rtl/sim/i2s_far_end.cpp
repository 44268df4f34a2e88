/*
 * Turns BCLK edges into serial audio in both directions: Fall counts the bit position within a
 * channel and sets SDIN from the input queue, and Rise shifts SDOUT in at that same position. Both
 * share FPos and FRight, so a bit is sampled on the rise after the fall that set its position. No
 * audio passes until LRCLK is first seen to fall.
 */
#include "rtl/sim/i2s_far_end.h"

namespace zuv::rtl {

namespace {

std::int32_t SignExtend24(std::uint32_t v)
{
    // Bit 23 moves to the sign bit and is copied down again: 0x800000 becomes -8388608.
    return static_cast<std::int32_t>(v << 8) >> 8;
}

} // namespace

void I2sFarEnd::Clear()
{
    const bool keep = FKeep;
    *this = I2sFarEnd();
    FKeep = keep;
}

void I2sFarEnd::Queue(const StereoSample* Frames, std::size_t Count)
{
    // Frames already sent are dropped here, not in Fall. Erasing only when they fill over half the
    // queue keeps the copying small for long runs.
    if (FInputPos > 0 && FInputPos == FInput.size()) {
        FInput.clear();
        FInputPos = 0;
    } else if (FInputPos > 65536 && FInputPos * 2 > FInput.size()) {
        FInput.erase(FInput.begin(), FInput.begin() + static_cast<std::ptrdiff_t>(FInputPos));
        FInputPos = 0;
    }
    FInput.insert(FInput.end(), Frames, Frames + Count);
}

void I2sFarEnd::Take(std::vector<StereoSample>& Out)
{
    Out.clear();
    Out.swap(FOutput);
}

void I2sFarEnd::Fall(bool Lrclk, std::uint64_t Clock)
{
    if (!FLrclkKnown) {
        FLrclkKnown = true;
        FLrclk = Lrclk;
        return;
    }
    if (Lrclk != FLrclk) {
        FLrclk = Lrclk;
        if (!Lrclk) {
            // A new frame: the ADC takes its next input frame.
            if (FFrames == 0)
                FFirstFall = Clock;
            ++FFrames;
            if (FInputPos < FInput.size()) {
                FSending = FInput[FInputPos++];
                ++FSentFromQueue;
            } else {
                FSending = StereoSample{};
            }
            FPos = 0;
            FRight = false;
        } else if (FPos >= 0) {
            FPos = 0;
            FRight = true;
        }
    } else if (FPos >= 0) {
        ++FPos;
    }
    if (FAdcRuns && FPos >= 1 && FPos <= kDataBits && FPos <= FAdcBits) {
        const std::int32_t word = FRight ? FSending.right : FSending.left;
        // Position 1 sends bit 23, position 24 sends bit 0.
        FSdin = ((static_cast<std::uint32_t>(word) >> (kDataBits - FPos)) & 1) != 0;
    } else {
        FSdin = false;
    }
}

void I2sFarEnd::Rise(bool Lrclk, bool Sdout)
{
    if (!FLrclkKnown) {
        FLrclkKnown = true;
        FLrclk = Lrclk;
    }
    if (FPos < 1 || FPos > kDataBits)
        return;
    FShift = (FShift << 1) | (Sdout ? 1u : 0u);
    if (FPos != kDataBits)
        return;
    // The DAC keeps the top bits of its word length.
    const std::uint32_t kept = FDacBits >= kDataBits ? 0xFFFFFFu : (0xFFFFFFu << (kDataBits - FDacBits)) & 0xFFFFFFu;
    // For 20 bits kept is 0xFFFFF0. FShift is not cleared between words, so the mask also removes
    // older bits above bit 23.
    const std::int32_t word = FDacRuns ? SignExtend24(FShift & kept) : 0;
    if (!FRight) {
        FReceiving.left = word;
    } else {
        FReceiving.right = word;
        if (FKeep)
            FOutput.push_back(FReceiving);
    }
}

} // namespace zuv::rtl
