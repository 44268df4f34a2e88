/*
 * Decodes characters from the pin with a state machine on FBit, which acts only at the clock in
 * FNextSample and gathers good characters in FTaken until Take empties it.
 */
#include "rtl/sim/uart_receiver.h"

#include <cmath>
#include <utility>

namespace zuv::rtl {

namespace {

constexpr int kStopBit = 9;

} // namespace

void UartReceiver::Advance(bool Level, std::uint64_t Now)
{
    if (FBit < 0) {
        // Level is low here: a start bit, if the line was high before it.
        if (!FHigh)
            return;
        FHigh = false;
        FBit = 0;
        FStart = static_cast<double>(Now);
        FValue = 0;
        // At 100 clocks per bit, an edge at clock 1000 is checked at 1050 and its stop bit at
        // 1950.
        FNextSample = static_cast<std::uint64_t>(std::llround(FStart + 0.5 * FBitClocks));
        return;
    }
    if (Now < FNextSample)
        return;
    if (FBit == 0) {
        if (Level) { // a glitch, not a start bit
            FBit = -1;
            FHigh = true;
            return;
        }
    } else if (FBit < kStopBit) {
        if (Level)
            FValue = static_cast<std::uint8_t>(FValue | (1u << (FBit - 1)));
    } else {
        if (Level) {
            FTaken.push_back(static_cast<char>(FValue));
            ++FReceived;
        } else {
            ++FFramingErrors;
        }
        FBit = -1;
        // After a low stop bit this stays false, so a line held low starts no new character.
        FHigh = Level;
        return;
    }
    ++FBit;
    // Counted from FStart, so rounding does not add up.
    FNextSample = static_cast<std::uint64_t>(std::llround(FStart + (FBit + 0.5) * FBitClocks));
}

ByteString UartReceiver::Take()
{
    return std::exchange(FTaken, ByteString());
}

} // namespace zuv::rtl
