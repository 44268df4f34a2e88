#pragma once
// Streaming receiver for the byte stream from the panel: a plain concatenation of units.
//
//   frame        1B 00, payload (each payload byte 1B sent as 1B 1B), 1B 01
//   codec stream 1B 80, zero or more pin states 80..8F (low nibble = the four lines), 04
//
// The decoder is an explicit state machine. Feed() takes chunks of any size, split anywhere.
// A frame is handed on only once it is complete and well-formed, at its end marker (payload
// unstuffed). The states of a codec stream are handed on one by one as they arrive (reduced to
// 0x00..0x0F), as a processor drives them onto its lines, and the stream's end is told at its
// terminator. A unit that breaks off is counted by what went wrong (a frame is dropped whole; the
// states of a codec stream have already been handed on):
//
//   UnpairedEscape  inside a frame, 1B followed by a byte other than 1B, 01, 00 or 80
//   UnknownKind     outside a unit, 1B followed by a byte other than 00 or 80; when that byte
//                   is itself 1B it is taken as a fresh 1B that may open the next unit (a stray
//                   1B just before 1B 00 or 1B 80 costs nothing but the count)
//   CutShort        a frame or codec stream broken off by the next 1B 00 or 1B 80 (which opens
//                   the next unit at once), or still open when Finish() is called
//   EscapeInCodec   inside a codec stream, 1B followed by anything but 00 or 80; the byte
//                   after the 1B is examined again (codec streams are not stuffed)
//   StrayBytes      bytes outside any unit that do not begin one; counted once per run
//   TooLong         a frame payload or codec stream longer than kMaxUnitLength (64 KiB)
//   BadState        inside a codec stream, a byte that is none of 80..8F, 04 or 1B
//
// After UnpairedEscape, UnknownKind (other than 1B 1B), EscapeInCodec, StrayBytes, TooLong and
// BadState the decoder hunts for the next unit start (1B 00 or 1B 80), skipping 1B-pairs whole
// so that a stuffed 1B 1B 00 in the rest of a broken frame is not taken for a start; nothing it
// skips is counted again. Memory is bounded by kMaxUnitLength whatever the input.

#include "common/byte_string.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zuv::emu {

enum class Malformed : std::uint8_t {
    UnpairedEscape,
    UnknownKind,
    CutShort,
    EscapeInCodec,
    StrayBytes,
    TooLong,
    BadState,
};
inline constexpr std::size_t kMalformedKinds = 7;

// A short, fixed name per kind ("unpaired-1B", "unknown-kind", ...), used in logs and counters.
std::string_view MalformedName(Malformed Kind);

class WireDecoder {
public:
    static constexpr std::size_t kMaxUnitLength = 64 * 1024;

    // Receives the decoder's results, in wire order, from inside Feed()/Finish().
    class Listener {
    public:
        virtual ~Listener() = default;
        // Payload: the unstuffed bytes between the markers (may be empty).
        virtual void OnFrame(ByteView Payload) = 0;
        // State: the next state of the open codec stream, 0x00..0x0F, as soon as it arrives.
        virtual void OnCodecState(unsigned State) = 0;
        // The open codec stream ended with its terminator; it held States states.
        virtual void OnCodecStream(std::size_t States) = 0;
        // Detail: the offending byte where there is one (the kind byte, the byte after 1B,
        // the bad state byte), else -1.
        virtual void OnMalformed(Malformed Kind, int Detail) = 0;
    };

    struct Counts {
        std::uint64_t bytes = 0;         // bytes fed
        std::uint64_t unitsOpened = 0;   // 1B 00 and 1B 80 seen where a unit may begin
        std::uint64_t frames = 0;        // well-formed frames handed on
        std::uint64_t codecStreams = 0;  // well-formed codec streams handed on
        std::array<std::uint64_t, kMalformedKinds> malformed{};
        std::uint64_t Of(Malformed Kind) const { return malformed[static_cast<std::size_t>(Kind)]; }
    };

    explicit WireDecoder(Listener& Out);

    // Consumes Data; may call the listener any number of times. Never fails.
    void Feed(ByteView Data);
    // End of input: a unit still open is counted as CutShort and dropped. Decoding may go on
    // afterwards as from a fresh start.
    void Finish();

    const Counts& Totals() const { return FCounts; }
    // True while a frame or codec stream is open.
    bool InUnit() const;

private:
    enum class State : std::uint8_t {
        Idle,         // between units
        IdleEscape,   // between units, after 1B
        Frame,        // inside a frame payload
        FrameEscape,  // inside a frame, after 1B
        Codec,        // inside a codec stream
        CodecEscape,  // inside a codec stream, after 1B
        Hunt,         // resynchronising
        HuntEscape,   // resynchronising, after 1B
    };

    void Step(unsigned Byte);
    void Open(unsigned Kind);
    void Fail(Malformed Kind, int Detail, State Next);

    Listener& FOut;
    State FState = State::Idle;
    ByteString FUnit;               // payload of the open frame, at most kMaxUnitLength bytes
    std::size_t FCodecStates = 0;   // states of the open codec stream so far
    Counts FCounts;
};

} // namespace zuv::emu
