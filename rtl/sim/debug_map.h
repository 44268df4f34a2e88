#pragma once
// The words the processor shows on its debug port (dbg_sel -> dbg_word), 32 bits each. The
// counters are the low 32 bits of the emulator's 64-bit counters of the same name.

#include <cstdint>

namespace zuv::rtl {

namespace dbg {

inline constexpr std::uint8_t kResetRegisters = 0x00; // 0x00..0x04: registers 0000..0004
inline constexpr std::uint8_t kCoeffRegisters = 0x08; // 0x08..0x0C: registers 2000..2004
inline constexpr std::uint8_t kCommitRegister = 0x0F; // register 2020
inline constexpr std::uint8_t kSlot0 = 0x10;          // 0x10..0x14: slot 0's B0, B1, B2, A1, A2
inline constexpr std::uint8_t kMute = 0x18;           // bit 0
inline constexpr std::uint8_t kStatusToken = 0x19;    // of the last status request
inline constexpr std::uint8_t kMalformed = 0x20;      // 0x20..0x26, in emu::Malformed order
inline constexpr std::uint8_t kBytesFed = 0x27;
inline constexpr std::uint8_t kUnitsOpened = 0x28;
inline constexpr std::uint8_t kFrames = 0x29;
inline constexpr std::uint8_t kCodecStreams = 0x2A;
inline constexpr std::uint8_t kBlockWrites = 0x30;    // 0x30..0x37, in ProcessorModel::Counts order
inline constexpr std::uint8_t kWordsWritten = 0x31;
inline constexpr std::uint8_t kResets = 0x32;
inline constexpr std::uint8_t kCommits = 0x33;
inline constexpr std::uint8_t kMuteCommands = 0x34;
inline constexpr std::uint8_t kOtherAddress = 0x35;
inline constexpr std::uint8_t kUnknownCommand = 0x36;
inline constexpr std::uint8_t kBadLength = 0x37;
inline constexpr std::uint8_t kStatusRequests = 0x38;
inline constexpr std::uint8_t kUartBytes = 0x40;
inline constexpr std::uint8_t kUartFramingErrors = 0x41;
inline constexpr std::uint8_t kAudioFrames = 0x50;
inline constexpr std::uint8_t kAudioClocks = 0x51;        // bit 0 running, bit 1 driven by the design
inline constexpr std::uint8_t kAudioFramesDropped = 0x52; // not received whole
inline constexpr std::uint8_t kCodecWrites = 0x53;
inline constexpr std::uint8_t kBadCodecWords = 0x54;
inline constexpr std::uint8_t kReportBusy = 0x58;     // bit 0: a status report on the line or pending

} // namespace dbg

} // namespace zuv::rtl
