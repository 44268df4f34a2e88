#pragma once
// The serial line between a virtual port and the processor's UART pin: bytes read from the
// port are driven onto the pin at the line's bit timing (8N1 at 115200 baud in the model's
// clocks), and each byte is handed on once the processor has had time to act on it.
//
// The model's clock runs while the line has something to carry (and for a short settling time
// after the last stop bit) and stands still while the line is idle: in between nothing but the
// audio frames would move, and no audio leaves the simulation. So the clock covers the line's
// busy time only, and the simulation keeps up with a sender as long as it runs faster than the
// fraction of real time that the line is busy.

#include "common/byte_string.h"
#include "rtl/sim/rtl_harness.h"

#include <cstdint>
#include <deque>
#include <functional>

namespace zuv::rtl {

class RtlLine {
public:
    // Delivered gets every byte, in order, one to two RtlHarness::kSettleClocks after its stop
    // bit (the processor has acted on it, and not yet on the next one).
    RtlLine(RtlHarness& Rtl, std::function<void(ByteView)> Delivered);

    // Bytes to send, after those queued before.
    void Queue(ByteView Bytes);
    // True while bytes are queued, on the line, or not yet handed on.
    bool Busy() const { return !FUndelivered.empty(); }
    // Runs the model while Busy(), at most MaxClocks clocks. Returns the clocks run.
    std::uint64_t Run(std::uint64_t MaxClocks);
    // Runs the model Clocks clocks whether or not the line is busy (the audio runs on), handing
    // on the bytes as Run does.
    void RunFor(std::uint64_t Clocks);
    // Bytes queued but not yet handed on.
    std::size_t Backlog() const { return FUndelivered.size(); }

private:
    RtlHarness& FRtl;
    std::function<void(ByteView)> FDelivered;
    std::deque<char> FUndelivered;          // queued on the UART, oldest first
    std::deque<std::uint64_t> FDueClocks;   // for each byte that has left the line: when to hand it on
    std::uint64_t FSentSeen = 0;            // characters the sender had finished at the last look
};

} // namespace zuv::rtl
