#include "bench/wire_counter.h"

namespace zuv::bench {

namespace {

constexpr std::size_t kCoeffFrameSize = 4 + 5 * 4; // F1 00 20 00, five words
constexpr std::size_t kSlotFrameSize = 4 + 4;      // F1 00 20 20, one word
constexpr ByteView kCoeffHead{"\xF1\x00\x20\x00", 4};
constexpr ByteView kSlotHead{"\xF1\x00\x20\x20", 4};

} // namespace

void TWireCounter::Feed(ByteView Data, Clock::time_point At)
{
    FAt = At;
    // One byte at a time, so that a load's mark holds the count up to its own last byte.
    for (std::size_t i = 0; i < Data.size(); ++i) {
        ++FBytes;
        if (FWatchCount != 0 && FBytes == FWatchCount)
            FWatchAt = At;
        FDecoder.Feed(Data.substr(i, 1));
    }
}

void TWireCounter::OnFrame(ByteView Payload)
{
    if (Payload.size() == kCoeffFrameSize && Payload.substr(0, 4) == kCoeffHead) {
        FCoeffsPending = true;
        return;
    }
    if (FCoeffsPending && Payload.size() == kSlotFrameSize && Payload.substr(0, 4) == kSlotHead) {
        ++FLoads;
        if (FKeepMarks)
            FMarks.push_back(TLoadMark{FAt, FBytes});
    } else {
        ++FOtherFrames;
    }
    FCoeffsPending = false;
}

void TWireCounter::OnMalformed(emu::Malformed Kind, int)
{
    FCoeffsPending = false;
    if (Kind != emu::Malformed::StrayBytes)
        ++FMalformed;
}

} // namespace zuv::bench
