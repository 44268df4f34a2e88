#include "rtl/sim/rtl_line.h"

#include <algorithm>

namespace zuv::rtl {

RtlLine::RtlLine(RtlHarness& Rtl, std::function<void(ByteView)> Delivered)
    : FRtl(Rtl), FDelivered(std::move(Delivered)), FSentSeen(Rtl.Uart().CharactersSent())
{
}

void RtlLine::Queue(ByteView Bytes)
{
    for (const char c : Bytes) {
        FRtl.Uart().Queue(static_cast<std::uint8_t>(c));
        FUndelivered.push_back(c);
    }
}

std::uint64_t RtlLine::Run(std::uint64_t MaxClocks)
{
    // The model runs in steps of a settling time: a character whose stop bit ends within a step
    // is handed on one to two settling times after it, long before the next character's bits
    // (at least ten bit times later) reach the processor.
    std::uint64_t ran = 0;
    while (Busy() && ran < MaxClocks) {
        const std::uint64_t step = std::min<std::uint64_t>(RtlHarness::kSettleClocks, MaxClocks - ran);
        FRtl.Run(step);
        ran += step;
        const std::uint64_t sent = FRtl.Uart().CharactersSent();
        for (; FSentSeen < sent; ++FSentSeen)
            FDueClocks.push_back(FRtl.Clock() + RtlHarness::kSettleClocks);
        while (!FDueClocks.empty() && FDueClocks.front() <= FRtl.Clock()) {
            FDueClocks.pop_front();
            const char c = FUndelivered.front();
            FUndelivered.pop_front();
            if (FDelivered)
                FDelivered(ByteView(&c, 1));
        }
    }
    return ran;
}

void RtlLine::RunFor(std::uint64_t Clocks)
{
    std::uint64_t ran = 0;
    while (ran < Clocks) {
        if (!Busy()) {
            FRtl.Run(Clocks - ran);
            return;
        }
        ran += Run(Clocks - ran);
    }
}

} // namespace zuv::rtl
