#pragma once
// Test helpers that write wire bytes by hand, straight from the wire format (independently of
// the panel's sender): hex text, frames, codec stream units and codec pin streams.

#include "serial/byte_string.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zuv::test {

// "1B 00 F1" -> bytes; spaces are ignored.
inline ByteString HexBytes(std::string_view Text)
{
    ByteString out;
    int nibbles = 0;
    unsigned v = 0;
    for (const char c : Text) {
        if (c == ' ')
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

// Bytes -> "1B 00 F1".
inline std::string HexText(ByteView Data)
{
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < Data.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", static_cast<unsigned char>(Data[i]));
        s += b;
    }
    return s;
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

// 32-bit value, least significant byte first.
inline ByteString LongWord(std::uint32_t v)
{
    return Bytes({static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
                  static_cast<unsigned char>(v >> 24)});
}

// Pin states of one 16-bit control word into a codec on the three-wire bus: select low, then
// per bit (most significant first) clock low, data, clock high, then hold and deselect.
// Lines: bit 0 clock, bit 1 data, bit 2 select codec 0, bit 3 select codec 1 (active low).
inline ByteString CodecWordPins(int Codec, unsigned Reg, unsigned Value)
{
    const unsigned word = ((Reg & 0x7F) << 9) | (Value & 0x1FF);
    unsigned sel0 = 1, sel1 = 1, clk = 0, data = 0;
    ByteString out;
    auto emit = [&] { out.push_back(static_cast<char>(sel1 << 3 | sel0 << 2 | data << 1 | clk)); };
    (Codec == 0 ? sel0 : sel1) = 0;
    emit();
    emit();
    for (int bit = 15; bit >= 0; --bit) {
        clk = 0;
        emit();
        data = (word >> bit) & 1;
        emit();
        clk = 1;
        emit();
    }
    emit();
    (Codec == 0 ? sel0 : sel1) = 1;
    emit();
    emit();
    return out;
}

} // namespace zuv::test
