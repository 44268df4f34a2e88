#pragma once
// Counts what arrives on the panel's wire: bytes, frames, codec stream units, and filter loads:
// a frame F1 00 20 00 with the five coefficient words followed by the frame F1 00 20 20 that
// starts them in a slot. Each load is marked with the arrival time of its last byte. The units
// are read by the emulator's own decoder of the wire grammar.

#include "common/byte_string.h"
#include "emulator/core/wire_decoder.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace zuv::bench {

using Clock = std::chrono::steady_clock;

struct TLoadMark {
    Clock::time_point At;
    std::uint64_t Bytes = 0; // bytes received up to and including the load's last byte
};

class TWireCounter : private emu::WireDecoder::Listener {
public:
    // KeepMarks false: loads are only counted (for long runs that need no timing).
    explicit TWireCounter(bool KeepMarks = true) : FKeepMarks(KeepMarks), FDecoder(*this) {}
    TWireCounter(const TWireCounter&) = delete;
    TWireCounter& operator=(const TWireCounter&) = delete;

    // Takes the next bytes of the stream, all of which arrived at At.
    void Feed(ByteView Data, Clock::time_point At);

    // Notes the arrival time of byte number Count (1-based) once it has come.
    void WatchByte(std::uint64_t Count) { FWatchCount = Count; FWatchAt.reset(); }
    std::optional<Clock::time_point> WatchedAt() const { return FWatchAt; }

    std::uint64_t Bytes() const { return FBytes; }
    std::uint64_t Frames() const { return FDecoder.Totals().frames; }
    std::uint64_t CodecUnits() const { return FDecoder.Totals().codecStreams; }
    std::uint64_t Loads() const { return FLoads; }
    // Frames other than the two of a load, and the reset and mute frames among them.
    std::uint64_t OtherFrames() const { return FOtherFrames; }
    // Broken units: a marker out of place, a unit cut by the next one, an unknown marker
    // (bytes between units, which a receiver discards, are not counted here).
    std::uint64_t Malformed() const { return FMalformed; }
    // Runs of bytes between units (a receiver discards them).
    std::uint64_t StrayRuns() const { return FDecoder.Totals().Of(emu::Malformed::StrayBytes); }
    const std::vector<TLoadMark>& LoadMarks() const { return FMarks; }

private:
    void OnFrame(ByteView Payload) override;
    void OnCodecState(unsigned) override {}
    void OnCodecStream(std::size_t) override {}
    void OnMalformed(emu::Malformed Kind, int) override;

    bool FKeepMarks;
    emu::WireDecoder FDecoder;
    Clock::time_point FAt{};   // arrival time of the byte being decoded
    bool FCoeffsPending = false;
    std::uint64_t FBytes = 0;
    std::uint64_t FLoads = 0;
    std::uint64_t FOtherFrames = 0;
    std::uint64_t FMalformed = 0;
    std::uint64_t FWatchCount = 0;
    std::optional<Clock::time_point> FWatchAt;
    std::vector<TLoadMark> FMarks;
};

} // namespace zuv::bench
