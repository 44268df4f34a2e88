#pragma once
// The processor's status report as the PC reads it off the line, and the status request that
// asks for one.
//
// The processor sends a report 4 times a second and at once after a status request, as one
// frame like those the PC sends (1B 00, the payload with every 1B doubled, 1B 01). Payload,
// 152 bytes, every multi-byte field least significant byte first:
//
//   off  size  field
//     0     1  source address F1 (the processor)
//     1     1  kind 83 (status report)
//     2     4  magic and version: 5A 55 56 01 ("ZUV", layout 1)
//     6     4  token of the last status request taken (0 before any)
//    10    20  slot 0 in force: B0, B1, B2, A1, A2 (signed Q24, as loaded)
//    30     4  flags: bit 0 muted
//    34    46  23 counters since reset, the low 16 bits of each (StatusCounterNames' order)
//    80    64  codec 0 registers 0-15, then codec 1 registers 0-15, 16 bits each: the 9-bit
//              value last written on the control lines, or FFFF when never written
//   144     4  audio frames taken by the filter since reset
//   148     4  CRC-32 of bytes 0-147 (reflected polynomial EDB88320, start FFFFFFFF, final
//              complement: zlib's crc32)
//
// The registers 0000-0004 and 2020 are not in the report: on the board their copies (and
// their staging) would take more than 500 of the UP5K's 5280 logic cells, which the design
// with them no longer fits; the resets and commits counters tell that they were written.
//
// The counters wrap at 65536: between two periodic reports (250 ms) none can move by half of
// that (the line carries 2880 bytes in 250 ms), so a reader that sees every report can add the
// differences up. Each field is read as it goes out: a report sent while a filter load arrives
// may show coefficients from before and after it; a report answering a request sent after the
// load shows it whole.
//
// Status request: a frame with the payload F1 03 and a 4-byte token (least significant byte
// first), which the reports that follow carry, so that the asker can tell the answer from a
// report sent before its request was taken.

#include "common/byte_string.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

inline constexpr std::uint8_t StatusRequestCommand = 0x03;
inline constexpr std::uint8_t StatusReportKind = 0x83;
inline constexpr std::uint32_t StatusReportMagic = 0x0156555A;
inline constexpr std::size_t StatusReportSize = 152;
inline constexpr std::size_t StatusCounterCount = 23;
inline constexpr std::size_t StatusCodecRegisters = 16;
inline constexpr std::uint16_t StatusCodecNotWritten = 0xFFFF;

// The counters in report order. The first four are the wire decoder's, then the processor's
// eight, the seven kinds of malformed input, the serial receiver's framing errors, the codec
// control lines' register writes and bad words, and the status requests taken.
inline constexpr std::array<std::string_view, StatusCounterCount> StatusCounterNames{
    "bytes",          "unitsOpened",   "frames",        "codecStreams",   "blockWrites",  "wordsWritten",
    "resets",         "commits",       "muteCommands",  "otherAddress",   "unknownCommand", "badLayout",
    "unpairedEscape", "unknownKind",   "cutShort",      "escapeInCodec",  "strayBytes",   "tooLong",
    "badState",       "framingErrors", "codecWrites",   "badCodecWords",  "statusRequests"};

struct TStatusReport {
    std::uint32_t token = 0;
    std::array<std::int32_t, 5> slot0{}; // B0, B1, B2, A1, A2
    std::uint32_t flags = 0;
    std::array<std::uint16_t, StatusCounterCount> counters{};
    std::array<std::array<std::uint16_t, StatusCodecRegisters>, 2> codecs{};
    std::uint32_t audioFrames = 0;

    bool Muted() const { return (flags & 1) != 0; }
    // The counter named Name (one of StatusCounterNames), 0 for an unknown name.
    std::uint16_t Counter(std::string_view Name) const;
    bool operator==(const TStatusReport&) const = default;
};

// CRC-32 as the report uses it (zlib's crc32).
std::uint32_t StatusCrc32(ByteView Data);

// Reads a report from the unstuffed payload of one frame. Returns nothing, with Why set to a
// short reason, when the payload is not a report (another source or kind), has the wrong
// size or magic, or fails its CRC.
std::optional<TStatusReport> ParseStatusReport(ByteView Payload, std::string& Why);

// The payload of a status request with Token (F1 03, then the token least significant byte
// first).
ByteString StatusRequestPayload(std::uint32_t Token);

// Takes the bytes read from the line, in any pieces, and hands out every good report. What is
// not a good report is counted and skipped: bytes outside frames, frames broken by a 1B
// followed by anything but 1B or 01 (or cut short by a new 1B 00), frames longer than any
// report can be, frames that are not reports, reports whose CRC or layout is wrong. Holds at
// most one frame's worth of bytes, whatever comes.
class TStatusReader {
public:
    struct Counts {
        std::uint64_t reports = 0;     // good reports handed out
        std::uint64_t badReports = 0;  // report frames with a wrong CRC, size or magic
        std::uint64_t otherFrames = 0; // frames from another source or of another kind
        std::uint64_t broken = 0;      // frames broken off, or too long
        std::uint64_t strayBytes = 0;  // bytes outside any frame
    };
    // Longest frame payload held: anything longer cannot be a report.
    static constexpr std::size_t kMaxPayload = 2 * StatusReportSize;

    // Appends the reports completed by Data to Out.
    void Feed(ByteView Data, std::vector<TStatusReport>& Out);
    const Counts& Totals() const { return FCounts; }
    // The reason the last bad report was refused ("" when none was).
    const std::string& LastFault() const { return FLastFault; }

private:
    enum class State : std::uint8_t { Outside, OutsideEscape, Frame, FrameEscape, Skip, SkipEscape };
    void EndFrame(std::vector<TStatusReport>& Out);

    State FState = State::Outside;
    ByteString FPayload;
    Counts FCounts;
    std::string FLastFault;
};

} // namespace zuv
