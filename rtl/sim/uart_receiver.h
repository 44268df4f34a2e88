#pragma once
// The PC's receiving end of the serial line at bit level: the processor's uart_tx pin looked at
// once a clock and decoded as 8N1 characters, least significant bit first, the way a PC's UART
// takes them. A falling edge on the idle line starts a character; each bit is the pin's level
// in the middle of its bit time (in clocks, fractional); a low stop bit is a framing error,
// counted, and its character is dropped; the receiver then waits for the line to go high.

#include "common/byte_string.h"

#include <cstdint>

namespace zuv::rtl {

class UartReceiver {
public:
    explicit UartReceiver(double ClocksPerBit) : FBitClocks(ClocksPerBit) {}

    // The pin's level at clock Now (Now increases by one between calls). Inline: once a clock.
    void Step(bool Level, std::uint64_t Now)
    {
        if (FBit < 0 && Level) [[likely]] {
            FHigh = true;
            return;
        }
        Advance(Level, Now);
    }

    // True from a start bit's falling edge until its stop bit has been looked at.
    bool InCharacter() const { return FBit >= 0; }
    // The characters taken since the last call, oldest first; emptied.
    ByteString Take();
    std::uint64_t Received() const { return FReceived; }
    std::uint64_t FramingErrors() const { return FFramingErrors; }

private:
    void Advance(bool Level, std::uint64_t Now);

    double FBitClocks;
    int FBit = -1;            // 0 start, 1..8 data, 9 stop; -1 idle
    double FStart = 0;        // the clock of the start bit's falling edge
    std::uint64_t FNextSample = 0;
    std::uint8_t FValue = 0;
    bool FHigh = true;        // the line has been seen high since the last character
    ByteString FTaken;
    std::uint64_t FReceived = 0;
    std::uint64_t FFramingErrors = 0;
};

} // namespace zuv::rtl
