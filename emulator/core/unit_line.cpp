/*
 * Builds the text of unit lines from values already decoded; nothing here keeps state. Small
 * functions return or append fragments: an effect, with its notes added by the caller, goes into
 * Frame, while register writes gathered one at a time go into Codec or MalformedUnit. Those two
 * share CodecWrites, so writes read the same in a whole stream and a broken one.
 */
#include "emulator/core/unit_line.h"

#include <algorithm>
#include <cstdio>

namespace zuv::emu::unit_line {

std::string HexByte(unsigned V)
{
    // The mask limits the output to two digits, which with the terminator fit the buffer.
    char b[4];
    std::snprintf(b, sizeof b, "%02X", V & 0xFF);
    return b;
}

std::string Frame(ByteView Payload, const std::string& Effect)
{
    std::string s = "frame ";
    const std::size_t shown = std::min(Payload.size(), kShownPayloadBytes);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i)
            s += ' ';
        s += HexByte(ByteAt(Payload, i));
    }
    // A 40-byte payload shows its first 32 bytes, then " ... (40 bytes)".
    if (Payload.size() > shown)
        s += " ... (" + std::to_string(Payload.size()) + " bytes)";
    return s + " => " + Effect;
}

std::string MuteEffect(bool Muted)
{
    return Muted ? "mute on" : "mute off";
}

std::string StatusRequested(std::uint32_t Token)
{
    std::string s = "status report asked for, token ";
    // Highest byte first, leading zeros kept: token 0x12AB reads 000012AB. HexByte masks off the
    // higher bits left by each shift.
    for (int shift = 24; shift >= 0; shift -= 8)
        s += HexByte(Token >> shift);
    return s;
}

std::string IgnoredAddress(std::uint8_t Address)
{
    return "ignored: address " + HexByte(Address);
}

std::string IgnoredCommand(std::uint8_t Command)
{
    return "ignored: unknown command " + HexByte(Command);
}

std::string IgnoredLayout()
{
    return "ignored: bad layout";
}

std::string BlockWrite(std::uint16_t Start, const std::vector<std::uint32_t>& Words)
{
    char b[32];
    // The count covers all the words, including those the loop below leaves out.
    std::snprintf(b, sizeof b, "write %04X x%zu:", static_cast<unsigned>(Start), Words.size());
    std::string s = b;
    for (std::size_t i = 0; i < Words.size() && i < kShownWords; ++i) {
        std::snprintf(b, sizeof b, " %08X", static_cast<unsigned>(Words[i]));
        s += b;
    }
    if (Words.size() > kShownWords)
        s += " ...";
    return s;
}

std::string SlotCommitted(unsigned Slot, const Q24Coeffs& Coeffs)
{
    // Opens with "; " because it follows a block write's text.
    std::string s = "; slot " + std::to_string(Slot) + " =";
    for (const std::int32_t v : {Coeffs.B0, Coeffs.B1, Coeffs.B2, Coeffs.A1, Coeffs.A2})
        s += ' ' + std::to_string(v);
    return s;
}

void AppendCodecWrite(std::string& Writes, const CodecBus::Write& W)
{
    char b[32];
    // The separator depends on what Writes already holds, so one string must be carried through a
    // whole unit.
    std::snprintf(b, sizeof b, "%sc%d.r%d=%03X", Writes.empty() ? "" : " ", W.codec, W.reg, static_cast<unsigned>(W.value));
    Writes += b;
}

namespace {

// "<writes>" ("no write" for none), then "; <k> bad word(s)" when BadWords is not 0.
std::string CodecWrites(const std::string& Writes, std::uint64_t BadWords)
{
    // Bad words can occur without a write: two of them give "no write; 2 bad words".
    std::string s = Writes.empty() ? "no write" : Writes;
    if (BadWords)
        s += "; " + std::to_string(BadWords) + (BadWords == 1 ? " bad word" : " bad words");
    return s;
}

} // namespace

std::string Codec(std::size_t States, const std::string& Writes, std::uint64_t BadWords)
{
    return "codec " + std::to_string(States) + " states => " + CodecWrites(Writes, BadWords);
}

std::string MalformedUnit(Malformed Kind, int Detail, const std::string& Writes, std::uint64_t BadWords)
{
    // Detail 0 is a real byte and prints as 00; a negative one is left out. The writes part
    // appears for bad words alone too, as in "malformed cut-short => no write; 1 bad word".
    std::string line = "malformed " + std::string(MalformedName(Kind));
    if (Detail >= 0)
        line += ' ' + HexByte(static_cast<unsigned>(Detail));
    if (!Writes.empty() || BadWords)
        line += " => " + CodecWrites(Writes, BadWords);
    return line;
}

} // namespace zuv::emu::unit_line
