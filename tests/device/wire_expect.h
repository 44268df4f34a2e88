#pragma once
// Expected wire bytes, written out from the published rules of the protocol: the frame and
// codec-stream layouts, the pin states of one codec register write step by step, the codec
// set-up table and the processor's reset block. Nothing here calls the code under test.

#include "serial/byte_string.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace zuv::test {

// "1B 00 F1" -> the three bytes. Spaces and '|' separate bytes.
inline ByteString Hx(std::string_view Text)
{
    ByteString out;
    std::string digits;
    for (char c : Text) {
        if (c == ' ' || c == '|') {
            continue;
        }
        digits.push_back(c);
        if (digits.size() == 2) {
            out.push_back(static_cast<char>(std::strtoul(digits.c_str(), nullptr, 16)));
            digits.clear();
        }
    }
    return out;
}

inline ByteString Le32(std::uint32_t V)
{
    return Bytes({static_cast<unsigned char>(V), static_cast<unsigned char>(V >> 8),
                  static_cast<unsigned char>(V >> 16), static_cast<unsigned char>(V >> 24)});
}

// 1B 00, the payload with every 1B doubled, 1B 01.
inline ByteString FrameOf(ByteView Payload)
{
    ByteString out = Hx("1B 00");
    for (char c : Payload) {
        out.push_back(c);
        if (c == '\x1B')
            out.push_back(c);
    }
    return out + Hx("1B 01");
}

// 1B 80, 80 + state for all states but the last, 04.
inline ByteString CodecUnitOf(ByteView States)
{
    ByteString out = Hx("1B 80");
    for (std::size_t i = 0; i + 1 < States.size(); ++i)
        out.push_back(static_cast<char>(0x80 | (static_cast<unsigned char>(States[i]) & 0x0F)));
    return out + Hx("04");
}

// The 53 states of one register write, from the step table: S, S; per bit (MSB first)
// S+2p, S+2d, S+2d+1; S+2b+1; 0C+2b+1 twice. S = 08 for codec 0, 04 for codec 1.
inline ByteString CodecWriteStates(int Codec, unsigned Reg, unsigned Value)
{
    const unsigned S = Codec == 0 ? 0x08 : 0x04;
    const unsigned W = ((Reg & 0x7F) << 9) | (Value & 0x1FF);
    ByteString out;
    auto add = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
    add(S);
    add(S);
    unsigned p = 0;
    for (int bit = 15; bit >= 0; --bit) {
        const unsigned d = (W >> bit) & 1;
        add(S + 2 * p);
        add(S + 2 * d);
        add(S + 2 * d + 1);
        p = d;
    }
    const unsigned b = W & 1;
    add(S + 2 * b + 1);
    add(0x0C + 2 * b + 1);
    add(0x0C + 2 * b + 1);
    return out;
}

struct SetupRow {
    unsigned Reg, Value0, Value1;
};
inline constexpr std::array<SetupRow, 11> CodecSetupTable{{
    {15, 0x000, 0x000}, {0, 0x117, 0x117}, {1, 0x117, 0x117}, {2, 0x1F9, 0x1F9},
    {3, 0x1F9, 0x1F9}, {4, 0x012, 0x012}, {5, 0x001, 0x001}, {6, 0x000, 0x000},
    {7, 0x046, 0x006}, {8, 0x000, 0x000}, {9, 0x001, 0x001},
}};

inline ByteString SetupStates(int Codec)
{
    ByteString out;
    for (const SetupRow& r : CodecSetupTable)
        out += CodecWriteStates(Codec, r.Reg, Codec == 0 ? r.Value0 : r.Value1);
    return out;
}

// Both codec set-up units as they go on the wire, codec 0 first: 1170 bytes.
inline ByteString InitCodecsWire()
{
    return CodecUnitOf(SetupStates(0)) + CodecUnitOf(SetupStates(1));
}

// The reset block: one block write at register 0 of the five reset words, address F1.
inline ByteString ResetBlockWire()
{
    return Hx("1B 00 F1 00 00 00 | 00 00 00 10 | 00 08 11 10 | 00 10 22 10 | 00 18 33 10 | 00 00 00 01 | 1B 01");
}

// One filter load into slot Slot, address F1: five words at 2000, then 500 + Slot at 2020.
inline ByteString FilterLoadWire(std::int32_t B0, std::int32_t B1, std::int32_t B2, std::int32_t A1,
                                 std::int32_t A2, unsigned Slot = 0)
{
    ByteString coeffs = Hx("F1 00 20 00");
    for (std::int32_t c : {B0, B1, B2, A1, A2})
        coeffs += Le32(static_cast<std::uint32_t>(c));
    ByteString commit = Hx("F1 00 20 20") + Le32(0x500 + Slot);
    return FrameOf(coeffs) + FrameOf(commit);
}

// The default setting (low pass, note 80, resonance 0.2) as published for the design.
inline ByteString DefaultLowPassWire()
{
    return FilterLoadWire(184962, 369924, 184962, 30676321, -14638953);
}

} // namespace zuv::test
