#pragma once
// The codecs' three-wire control bus, driven by the pin states of codec streams.
//
// Pin state: bit 0 clock, bit 1 data (both shared), bit 2 select of codec 0, bit 3 select of
// codec 1 (selects are active low). The lines keep their levels between codec streams; before
// the first state they are idle (0x0C: both deselected, clock and data low).
//
// The bus follows the lines state by state, as the processor drives them: each state takes
// effect as it arrives, whether or not the codec stream that carries it turns out whole, so a
// stream that breaks off leaves the lines where its last state put them and keeps every word
// it completed.
//
// A codec listens while its select is low: a falling select starts a new word, and on every
// rising clock edge (clock 0 in the previous state, 1 in this one) with the select low in this
// state the data level is shifted in, most significant bit first. When the select rises, a
// word of exactly 16 bits is taken as register = bits 15-9, value = bits 8-0 and stored in that
// codec's register file; any other bit count is counted as a short/long word and stores nothing.

#include "common/byte_string.h"

#include <array>
#include <cstdint>
#include <functional>

namespace zuv::emu {

class CodecBus {
public:
    static constexpr int kCodecs = 2;
    static constexpr int kRegisters = 128;
    static constexpr unsigned kIdle = 0x0C;

    struct Write {
        int codec = 0;  // 0 or 1
        int reg = 0;    // 0..127
        int value = 0;  // 0..0x1FF
    };

    struct Counts {
        std::uint64_t states = 0;
        std::uint64_t writes = 0;
        std::uint64_t badWords = 0; // select rose after a bit count other than 16
    };

    // Told of each word as its codec latches it (its select rising after 16 bits), in order; one
    // state may latch a word in both codecs, codec 0's first.
    using WriteHandler = std::function<void(const Write&)>;

    // Drives the lines to State (its low nibble), one step. Never fails.
    void Step(unsigned State, const WriteHandler& OnWrite = {});
    // Steps through States in order.
    void Drive(ByteView States, const WriteHandler& OnWrite = {});

    // The register file of a codec (0 or 1); registers never written read as -1.
    int Register(int Codec, int Reg) const { return FRegs[static_cast<std::size_t>(Codec)][static_cast<std::size_t>(Reg)]; }
    unsigned Lines() const { return FLines; }
    const Counts& Totals() const { return FCounts; }

private:
    struct Shift {
        std::uint32_t bits = 0;
        int count = 0;
    };

    unsigned FLines = kIdle;
    std::array<Shift, kCodecs> FShift{};
    std::array<std::array<int, kRegisters>, kCodecs> FRegs = MakeEmpty();
    Counts FCounts;

    static constexpr std::array<std::array<int, kRegisters>, kCodecs> MakeEmpty()
    {
        std::array<std::array<int, kRegisters>, kCodecs> r{};
        for (auto& codec : r)
            codec.fill(-1);
        return r;
    }
};

} // namespace zuv::emu
