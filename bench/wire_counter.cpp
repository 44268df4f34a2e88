#include "bench/wire_counter.h"

namespace zuv::bench {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kFrameStart = 0x00;
constexpr unsigned char kFrameEnd = 0x01;
constexpr unsigned char kCodecStart = 0x80;
constexpr unsigned char kCodecEnd = 0x04;
constexpr std::size_t kCoeffFrameSize = 4 + 5 * 4; // F1 00 20 00, five words
constexpr std::size_t kSlotFrameSize = 4 + 4;      // F1 00 20 20, one word

bool Starts(ByteView Payload, std::initializer_list<unsigned char> Head)
{
    if (Payload.size() < Head.size())
        return false;
    std::size_t i = 0;
    for (unsigned char b : Head)
        if (ByteAt(Payload, i++) != b)
            return false;
    return true;
}

} // namespace

void TWireCounter::StartAfterEscape(unsigned char Byte)
{
    FPayload.clear();
    if (Byte == kFrameStart) {
        FState = TState::InFrame;
    } else if (Byte == kCodecStart) {
        FState = TState::InCodec;
    } else {
        ++FMalformed; // 1B 01 without a frame, 1B 1B outside one, or an unknown marker
        FState = TState::Between;
    }
}

void TWireCounter::EndFrame(Clock::time_point At)
{
    ++FFrames;
    FState = TState::Between;
    if (FPayload.size() == kCoeffFrameSize && Starts(FPayload, {0xF1, 0x00, 0x20, 0x00})) {
        FCoeffsPending = true;
        return;
    }
    if (FCoeffsPending && FPayload.size() == kSlotFrameSize && Starts(FPayload, {0xF1, 0x00, 0x20, 0x20})) {
        ++FLoads;
        if (FKeepMarks)
            FMarks.push_back(TLoadMark{At, FBytes});
    } else {
        ++FOtherFrames;
    }
    FCoeffsPending = false;
}

void TWireCounter::Feed(ByteView Data, Clock::time_point At)
{
    for (std::size_t i = 0; i < Data.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(Data[i]);
        ++FBytes;
        if (FWatchCount != 0 && FBytes == FWatchCount)
            FWatchAt = At;
        if (FEscape) {
            FEscape = false;
            if (FState == TState::InFrame) {
                if (b == kEsc) {
                    FPayload.push_back(static_cast<char>(b));
                } else if (b == kFrameEnd) {
                    EndFrame(At);
                } else {
                    ++FMalformed; // the frame was cut by the next unit
                    FCoeffsPending = false;
                    StartAfterEscape(b);
                }
            } else {
                if (FState == TState::InCodec)
                    ++FMalformed; // a codec stream cut by a marker
                StartAfterEscape(b);
            }
            continue;
        }
        if (b == kEsc) {
            FEscape = true;
            continue;
        }
        switch (FState) {
        case TState::Between:
            ++FStray;
            break;
        case TState::InFrame:
            FPayload.push_back(static_cast<char>(b));
            break;
        case TState::InCodec:
            if (b == kCodecEnd) {
                ++FCodecUnits;
                FState = TState::Between;
            }
            break;
        }
    }
}

} // namespace zuv::bench
