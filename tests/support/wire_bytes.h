#pragma once
// Wire bytes for tests, written by hand from the published wire format and independently of
// the panel's sender: hex text both ways, frames, codec stream units, the pin states of codec
// register writes, and the published blocks (reset block, default filter load) as literals.
// The builders here are a second opinion beside literal values, never the only source of what
// a test expects; tests/support/wire_bytes_test.cpp holds them to the published examples.

#include "common/byte_string.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zuv::test {

// "1B 00 F1" -> the three bytes. Spaces and '|' separate bytes and are ignored. Throws
// std::invalid_argument on any other character or an odd number of digits.
inline ByteString HexBytes(std::string_view Text)
{
    ByteString out;
    int nibbles = 0;
    unsigned v = 0;
    for (const char c : Text) {
        if (c == ' ' || c == '|')
            continue;
        unsigned d = 0;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else
            throw std::invalid_argument("bad hex text");
        v = v << 4 | d;
        if (++nibbles == 2) {
            out.push_back(static_cast<char>(v));
            nibbles = 0;
            v = 0;
        }
    }
    if (nibbles)
        throw std::invalid_argument("odd hex text");
    return out;
}

// Bytes -> "1B 00 F1", for readable assertion messages and comparisons.
inline std::string Hex(ByteView Data)
{
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < Data.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", static_cast<unsigned char>(Data[i]));
        s += b;
    }
    return s;
}

// 32-bit value, least significant byte first.
inline ByteString LongWord(std::uint32_t V)
{
    return Bytes({static_cast<unsigned char>(V), static_cast<unsigned char>(V >> 8),
                  static_cast<unsigned char>(V >> 16), static_cast<unsigned char>(V >> 24)});
}

// 1B 00, the payload with every 1B doubled, 1B 01.
inline ByteString WireFrame(ByteView Payload)
{
    ByteString out = Bytes({0x1B, 0x00});
    for (const char c : Payload) {
        out.push_back(c);
        if (static_cast<unsigned char>(c) == 0x1B)
            out.push_back(c);
    }
    out += Bytes({0x1B, 0x01});
    return out;
}

// A codec stream unit of the given pin states as sent: 1B 80, every state but the last as
// 80 + state, 04. An empty state list gives no unit at all.
inline ByteString WireCodecStream(ByteView States)
{
    if (States.empty())
        return {};
    ByteString out = Bytes({0x1B, 0x80});
    for (std::size_t i = 0; i + 1 < States.size(); ++i)
        out.push_back(static_cast<char>(0x80 | (static_cast<unsigned char>(States[i]) & 0x0F)));
    out.push_back(static_cast<char>(0x04));
    return out;
}

// Pin states of one 16-bit control word into a codec on the three-wire bus: select low, then
// per bit (most significant first) clock low, data, clock high, then hold and deselect; 53
// states. Lines: bit 0 clock, bit 1 data, bit 2 select codec 0, bit 3 select codec 1 (active low).
inline ByteString CodecWordPins(int Codec, unsigned Reg, unsigned Value)
{
    const unsigned word = ((Reg & 0x7F) << 9) | (Value & 0x1FF);
    unsigned sel0 = 1, sel1 = 1, clk = 0, data = 0;
    ByteString out;
    auto step = [&] { out.push_back(static_cast<char>(sel1 << 3 | sel0 << 2 | data << 1 | clk)); };
    (Codec == 0 ? sel0 : sel1) = 0;
    step();
    step();
    for (int bit = 15; bit >= 0; --bit) {
        clk = 0;
        step();
        data = (word >> bit) & 1;
        step();
        clk = 1;
        step();
    }
    step();
    (Codec == 0 ? sel0 : sel1) = 1;
    step();
    step();
    return out;
}

// The codec set-up table: registers in the order written, codec 0's and codec 1's values.
struct CodecSetupRow {
    unsigned Reg, Value0, Value1;
};
inline constexpr std::array<CodecSetupRow, 11> kCodecSetup{{
    {15, 0x000, 0x000}, {0, 0x117, 0x117}, {1, 0x117, 0x117}, {2, 0x1F9, 0x1F9},
    {3, 0x1F9, 0x1F9}, {4, 0x012, 0x012}, {5, 0x001, 0x001}, {6, 0x000, 0x000},
    {7, 0x046, 0x006}, {8, 0x000, 0x000}, {9, 0x001, 0x001},
}};

// The pin states of one codec's whole set-up: 11 register writes, 583 states.
inline ByteString CodecSetupPins(int Codec)
{
    ByteString out;
    for (const CodecSetupRow& r : kCodecSetup)
        out += CodecWordPins(Codec, r.Reg, Codec == 0 ? r.Value0 : r.Value1);
    return out;
}

// Both codec set-up units as they go on the wire, codec 0 first: 1170 bytes.
inline ByteString InitCodecsWire()
{
    return WireCodecStream(CodecSetupPins(0)) + WireCodecStream(CodecSetupPins(1));
}

// The reset block as published: one block write at register 0 of the five reset words.
inline ByteString ResetBlockWire()
{
    return HexBytes("1B 00 F1 00 00 00 | 00 00 00 10 | 00 08 11 10 | 00 10 22 10 | 00 18 33 10 | 00 00 00 01 | 1B 01");
}

// One filter load into slot Slot, address F1: five words at 2000, then 500 + Slot at 2020.
// (Lower-case names: termios.h defines B0 as a macro.)
inline ByteString FilterLoadWire(std::int32_t b0, std::int32_t b1, std::int32_t b2, std::int32_t a1,
                                 std::int32_t a2, unsigned Slot = 0)
{
    ByteString coeffs = HexBytes("F1 00 20 00");
    for (const std::int32_t c : {b0, b1, b2, a1, a2})
        coeffs += LongWord(static_cast<std::uint32_t>(c));
    return WireFrame(coeffs) + WireFrame(HexBytes("F1 00 20 20") + LongWord(0x500 + Slot));
}

// The published default (low pass, note 80, resonance 0.2) in Q24.
inline constexpr std::array<std::int32_t, 5> kDefaultLowPass{184962, 369924, 184962, 30676321, -14638953};

// The load of the default into slot 0, byte for byte: 40 bytes.
inline ByteString DefaultLowPassWire()
{
    return HexBytes("1B 00 F1 00 20 00 | 82 D2 02 00 | 04 A5 05 00 | 82 D2 02 00 | 61 15 D4 01 | 97 A0 20 FF | 1B 01"
                    "1B 00 F1 00 20 20 | 00 05 00 00 | 1B 01");
}

} // namespace zuv::test
