#pragma once
// The text of the unit lines: how each part of a line is written, for every far end that tells
// what a unit did (the emulator's session, the RTL harness).
//
// Unit line format (`--log`, `decode`, and the window's list); one line per unit, in wire order:
//
//   frame <payload> => <effect>
//   codec <n> states => <writes>
//   malformed <kind>[ <XX>][ => <writes>]
//
// <payload>  the unstuffed frame payload, address byte first, as upper-case two-digit hex bytes
//            separated by single spaces; beyond 32 bytes only the first 32 are shown, followed
//            by " ... (<length> bytes)".
// <effect>   one of
//              mute on | mute off
//              write <RRRR> x<count>: <word> <word> ...   (register in 4 hex digits, words in 8
//                  hex digits as numbers, at most 8 shown then " ..."), followed by
//                  "; reset" for a block write at register 0000,
//                  "; slot <s> = <B0> <B1> <B2> <A1> <A2>" (signed decimal) when a slot was
//                  committed, "; bad commit word" when register 2020 got another word
//              ignored: address <XX> | ignored: unknown command <XX> | ignored: bad layout
// <n>        the number of states in the codec stream unit (decimal)
// <writes>   each register write taken from the bus, "c<codec>.r<reg>=<value>" with reg in
//            decimal and the 9-bit value in 3 hex digits, separated by spaces; "no write" when
//            there is none; followed by "; <k> bad word(s)" when the select rose after a bit
//            count other than 16.
// <kind>     unpaired-1B, unknown-kind, cut-short, 1B-in-codec, stray-bytes, too-long,
//            bad-state; <XX> is the offending byte where there is one. A codec stream that
//            breaks off has driven its states onto the lines already: when they made writes
//            or bad words, its malformed line ends in " => " and <writes>.
//
// Examples:
//   frame F1 02 00 01 => mute on
//   frame F1 00 20 20 00 05 00 00 => write 2020 x1: 00000500; slot 0 = 16777216 0 0 0 0
//   codec 582 states => c0.r15=000 c0.r0=117 c0.r1=117 ...
//   malformed unknown-kind 42
//   malformed cut-short 00 => c1.r7=046

#include "common/byte_string.h"
#include "emulator/core/codec_bus.h"
#include "emulator/core/wire_decoder.h"
#include "emulator/dsp/q24_coeffs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::emu::unit_line {

// The most payload bytes and block-write words a line shows.
inline constexpr std::size_t kShownPayloadBytes = 32;
inline constexpr std::size_t kShownWords = 8;

// V's low byte as two upper-case hex digits.
std::string HexByte(unsigned V);

// "frame <payload> => <Effect>".
std::string Frame(ByteView Payload, const std::string& Effect);

// "mute on" or "mute off".
std::string MuteEffect(bool Muted);
// "status report asked for, token <XXXXXXXX>".
std::string StatusRequested(std::uint32_t Token);
// "ignored: address <XX>".
std::string IgnoredAddress(std::uint8_t Address);
// "ignored: unknown command <XX>".
std::string IgnoredCommand(std::uint8_t Command);
// "ignored: bad layout".
std::string IgnoredLayout();
// "write <RRRR> x<count>: <word> ..." for the words of a block write starting at Start.
std::string BlockWrite(std::uint16_t Start, const std::vector<std::uint32_t>& Words);
// What a block write's effect is followed by: a reset, a bad word in register 2020.
inline constexpr std::string_view kResetNote = "; reset";
inline constexpr std::string_view kBadCommitNote = "; bad commit word";
// "; slot <s> = <B0> <B1> <B2> <A1> <A2>".
std::string SlotCommitted(unsigned Slot, const Q24Coeffs& Coeffs);

// Appends "c<codec>.r<reg>=<value>" to Writes, after a space unless Writes is empty.
void AppendCodecWrite(std::string& Writes, const CodecBus::Write& W);
// "codec <States> states => <Writes>" ("no write" for none), then "; <k> bad word(s)" when
// BadWords is not 0.
std::string Codec(std::size_t States, const std::string& Writes, std::uint64_t BadWords);

// "malformed <kind>", then " <XX>" when Detail is a byte (0..255; a negative Detail is none),
// then " => <writes>" as Codec() words them when Writes is not empty or BadWords not 0.
std::string MalformedUnit(Malformed Kind, int Detail, const std::string& Writes = {}, std::uint64_t BadWords = 0);

} // namespace zuv::emu::unit_line
