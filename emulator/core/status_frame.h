#pragma once
// The status report as the emulator sends it back on the line: the same frame, bit for bit, as
// the processor's RTL sends (rtl/zuv_status_report.v), built from the session's state.
//
// Frame: 1B 00, the payload with every 1B doubled, 1B 01. Payload, 152 bytes, each field least
// significant byte first: F1 83; the magic 5A 55 56 01; the last status request's token; slot 0
// (B0 B1 B2 A1 A2); flags (bit 0 muted); 23 counters (bytes, units opened, frames, codec streams, block writes, words written, resets,
// commits, mute commands, other address, unknown command, bad layout, the seven malformed
// kinds in the decoder's order, framing errors, codec writes, bad codec words, status
// requests), the low 16 bits of each; codec 0 then codec 1 registers 0-15, 16 bits each (FFFF:
// never written); the audio frames, 32 bits; the CRC-32 of all that (zlib's crc32).

#include "common/byte_string.h"
#include "emulator/core/emulator_session.h"

#include <cstdint>

namespace zuv::emu {

// The report frame, ready for the line. AudioFrames: the 48 kHz frames the processor has run
// since it started. The emulator has no serial receiver of its own, so it counts no framing
// errors.
ByteString StatusReportFrame(const EmulatorSession& Session, std::uint32_t AudioFrames);

} // namespace zuv::emu
