#include "rtl/sim/rtl_line.h"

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
    std::uint64_t ran = 0;
    while (Busy() && ran < MaxClocks) {
        FRtl.Run(1);
        ++ran;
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

} // namespace zuv::rtl
