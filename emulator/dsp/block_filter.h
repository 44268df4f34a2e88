#pragma once
// The slot filter over a stream cut into blocks that are filtered side by side, bit for bit
// as one FixedBiquad over the whole stream would filter it.
//
// The recursion is serial: each output needs the one before. A block therefore starts from a
// guess: its filter runs from a zero state over the input frames just before the block (the
// warm-up), which for any filter that forgets its past brings it to the state the stream's
// filter is in at that point, in practice to the very same integers. Once the block before
// is final, Settle checks the guess against the true state at the block's start. Where they
// differ it filters the block again from the true state, sample by sample, until the true
// run is in exactly the state the guessed run was in at the same sample (both outputs and
// both inputs of the delay line): from there on the two cannot differ, so the rest of the
// guessed block stands. A filter that never forgets (a limit cycle, an input of digital
// silence after a different past) simply has each block filtered twice; the result is the
// same.
//
// The input of a block is Prefix warm-up frames followed by its Frames frames, interleaved,
// each sample within the 24-bit range (as every sample read from a file is);
// the output is the block's frames as packed little-endian 24-bit samples, with 4 spare
// bytes after them.

#include "emulator/dsp/fixed_biquad.h"
#include "emulator/dsp/pcm_samples.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuv::emu {

// The delay line of one channel.
struct ChainState {
    std::int64_t X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
    friend bool operator==(const ChainState&, const ChainState&) = default;
};

// What the guessed run of one block saw, per channel: its state at the block's first frame
// and after its last.
struct BlockGuess {
    std::vector<ChainState> Start;
    std::vector<ChainState> End;
};

namespace block_filter_detail {

inline FixedBiquad::Lane LaneOf(const Q24Coeffs& c, const ChainState& s)
{
    return {c.B0, c.B1, c.B2, c.A1, c.A2, s.X1, s.X2, s.Y1, s.Y2};
}
inline ChainState StateOf(const FixedBiquad::Lane& l) { return {l.X1, l.X2, l.Y1, l.Y2}; }

// Stores exactly three bytes: the samples around it stay as they are.
inline void Put24(unsigned char* p, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
}

// The guessed run of one channel, and of two side by side. Each lane is a plain local, so
// that its delay line stays in registers: the stores into Out could alias a lane held in an
// array, and every sample's state would make a round trip through memory, right on the
// recursion's path. In stereo the two recursions interleave.
template <class Input>
void GuessMono(const Q24Coeffs& Coeffs, Input In, std::size_t Prefix, std::size_t Frames, unsigned char* Out,
               BlockGuess& Guess)
{
    FixedBiquad::Lane a = LaneOf(Coeffs, {});
    std::size_t k = 0;
    for (; k < Prefix; ++k)
        a.NextInRange(In[k]);
    Guess.Start[0] = StateOf(a);
    for (std::size_t i = 0; i < Frames; ++i, ++k, Out += 3)
        StorePcm24(Out, a.NextInRange(In[k]));
    Guess.End[0] = StateOf(a);
}

template <class Input>
void GuessStereo(const Q24Coeffs& Coeffs, Input In, std::size_t Prefix, std::size_t Frames, unsigned char* Out,
                 BlockGuess& Guess)
{
    FixedBiquad::Lane a = LaneOf(Coeffs, {});
    FixedBiquad::Lane b = a;
    std::size_t k = 0;
    for (std::size_t i = 0; i < Prefix; ++i, k += 2) {
        a.NextInRange(In[k]);
        b.NextInRange(In[k + 1]);
    }
    Guess.Start[0] = StateOf(a);
    Guess.Start[1] = StateOf(b);
    for (std::size_t i = 0; i < Frames; ++i, k += 2, Out += 6) {
        const std::int32_t l = a.NextInRange(In[k]);
        const std::int32_t r = b.NextInRange(In[k + 1]);
        StorePcm24(Out, l);
        StorePcm24(Out + 3, r);
    }
    Guess.End[0] = StateOf(a);
    Guess.End[1] = StateOf(b);
}

template <class Input>
void GuessAny(const Q24Coeffs& Coeffs, Input In, std::size_t Channels, std::size_t Prefix, std::size_t Frames,
              unsigned char* Out, BlockGuess& Guess)
{
    // One channel at a time: its stride through the interleaved frames.
    for (std::size_t ch = 0; ch < Channels; ++ch) {
        FixedBiquad::Lane lane = LaneOf(Coeffs, {});
        std::size_t k = ch;
        for (std::size_t i = 0; i < Prefix; ++i, k += Channels)
            lane.NextInRange(In[k]);
        Guess.Start[ch] = StateOf(lane);
        unsigned char* o = Out + 3 * ch;
        for (std::size_t i = 0; i < Frames; ++i, k += Channels, o += 3 * Channels)
            Put24(o, lane.NextInRange(In[k]));
        Guess.End[ch] = StateOf(lane);
    }
}

} // namespace block_filter_detail

// Filters one block from the warm-up's guess into Out and notes the guess's states.
template <class Input>
void GuessBlock(const Q24Coeffs& Coeffs, Input In, std::size_t Channels, std::size_t Prefix, std::size_t Frames,
                unsigned char* Out, BlockGuess& Guess)
{
    Guess.Start.assign(Channels, {});
    Guess.End.assign(Channels, {});
    using namespace block_filter_detail;
    if (Channels == 1)
        GuessMono(Coeffs, In, Prefix, Frames, Out, Guess);
    else if (Channels == 2)
        GuessStereo(Coeffs, In, Prefix, Frames, Out, Guess);
    else
        GuessAny(Coeffs, In, Channels, Prefix, Frames, Out, Guess);
}

// Makes a guessed block final. True holds each channel's true state at the block's start and
// becomes its true state after the block. Returns the number of samples filtered again (0
// when every guess held from the first sample on).
template <class Input>
std::size_t SettleBlock(const Q24Coeffs& Coeffs, Input In, std::size_t Channels, std::size_t Prefix, std::size_t Frames,
                        unsigned char* Out, const BlockGuess& Guess, std::vector<ChainState>& True)
{
    using namespace block_filter_detail;
    std::size_t again = 0;
    for (std::size_t ch = 0; ch < Channels; ++ch) {
        const ChainState& start = Guess.Start[ch];
        if (True[ch] == start) {
            True[ch] = Guess.End[ch];
            continue;
        }
        FixedBiquad::Lane lane = LaneOf(Coeffs, True[ch]);
        std::int64_t guessBefore = start.Y1; // the guessed output one sample back
        bool met = false;
        std::size_t k = Prefix * Channels + ch;
        unsigned char* o = Out + 3 * ch;
        for (std::size_t i = 0; i < Frames; ++i, k += Channels, o += 3 * Channels) {
            const std::int32_t guessed = LoadPcm24(o);
            const std::int32_t y = lane.NextInRange(In[k]);
            ++again;
            if (y != guessed)
                Put24(o, y);
            // After this sample the true state is (x[i], x[i-1], y, y[i-1]); the guessed one
            // has the same inputs from the second sample on (and on the first when its
            // warm-up reached back far enough).
            if (y == guessed && lane.Y2 == guessBefore && (i > 0 || lane.X2 == start.X1)) {
                met = true;
                break;
            }
            guessBefore = guessed;
        }
        True[ch] = met ? Guess.End[ch] : StateOf(lane);
    }
    return again;
}

} // namespace zuv::emu
