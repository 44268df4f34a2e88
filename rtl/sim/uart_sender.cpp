#include "rtl/sim/uart_sender.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zuv::rtl {

namespace {

constexpr int kStopBit = 9;      // start bit 0, data bits 1..8, stop bit 9
constexpr int kPauseBit = 10;    // after a low stop bit: one bit time of idle line
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

std::uint64_t FirstClockAt(double Time)
{
    return static_cast<std::uint64_t>(std::ceil(Time));
}

int LastBit(bool StopLow)
{
    return StopLow ? kPauseBit : kStopBit;
}

} // namespace

UartSender::UartSender(double ClocksPerBit) : FBitClocks(std::max(ClocksPerBit, 2.0)) {}

void UartSender::SetClocksPerBit(double ClocksPerBit)
{
    FBitClocks = std::max(ClocksPerBit, 2.0);
}

void UartSender::Queue(std::uint8_t Value, bool StopBitLow)
{
    FQueue.push_back({Value, StopBitLow});
    if (FBit < 0)
        FNextEdge = 0; // look at once: the character may be due now
}

void UartSender::StartNotBefore(std::uint64_t Clock)
{
    FNotBefore = std::max(FNotBefore, static_cast<double>(Clock));
    if (FBit < 0)
        FNextEdge = 0;
}

std::uint64_t UartSender::EndClock(std::uint64_t Now) const
{
    double t = 0;
    if (FBit >= 0)
        t = FBitStart + (LastBit(FCurrent.stopLow) + 1 - FBit) * FBitClocks;
    else
        t = std::max({FFreeAt, FNotBefore, static_cast<double>(Now)});
    for (const Character& c : FQueue)
        t += (LastBit(c.stopLow) + 1) * FBitClocks;
    return FirstClockAt(t);
}

bool UartSender::Advance(std::uint64_t Now)
{
    for (;;) {
        if (FBit < 0) {
            FLevel = true;
            if (FQueue.empty()) {
                FNextEdge = kNever;
                return FLevel;
            }
            // Back to back with the character before when it is due now; otherwise it starts
            // on this clock (it was queued after the line had gone idle).
            const double due = std::max(FFreeAt, FNotBefore);
            const double start = Now <= FirstClockAt(due) ? due : static_cast<double>(Now);
            if (FirstClockAt(start) > Now) {
                FNextEdge = FirstClockAt(start);
                return FLevel;
            }
            FCurrent = FQueue.front();
            FQueue.pop_front();
            FBit = 0;
            FBitStart = start;
            FLevel = false; // start bit
        }
        const double end = FBitStart + FBitClocks;
        if (Now < FirstClockAt(end)) {
            FNextEdge = FirstClockAt(end);
            return FLevel;
        }
        ++FBit;
        FBitStart = end;
        if (FBit > LastBit(FCurrent.stopLow)) {
            FBit = -1;
            FFreeAt = FBitStart;
            ++FSent;
            continue;
        }
        if (FBit < kStopBit)
            FLevel = ((FCurrent.value >> (FBit - 1)) & 1) != 0;
        else if (FBit == kStopBit)
            FLevel = !FCurrent.stopLow;
        else
            FLevel = true; // the pause after a low stop bit
    }
}

} // namespace zuv::rtl
