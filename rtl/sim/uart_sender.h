#pragma once
// The PC's end of the serial line at bit level: 8N1 characters, least significant bit first,
// driven onto the processor's uart_rx pin one clock at a time. The sender's bit time is set in
// clocks (fractional; an edge falls on the first clock at or after its exact time), so a baud
// rate off by a few per cent is one number. A character may be sent with its stop bit low (a
// framing error); the line then goes back to idle for one bit time before the next start bit,
// as a sender that stops for a moment would.

#include <cstdint>
#include <deque>

namespace zuv::rtl {

class UartSender {
public:
    // ClocksPerBit: the processor's clocks per bit at the sender's rate (e.g. 12288000 / 115200
    // for an exact 115200 baud). Values below 2 are taken as 2.
    explicit UartSender(double ClocksPerBit);

    void SetClocksPerBit(double ClocksPerBit);
    double ClocksPerBit() const { return FBitClocks; }

    // Queues one character; sent back to back with the ones before it.
    void Queue(std::uint8_t Value, bool StopBitLow = false);
    // The next character queued from now on starts no earlier than clock Clock.
    void StartNotBefore(std::uint64_t Clock);
    // The clock at which everything queued so far will have been sent (its last stop bit over),
    // assuming it starts when due.
    std::uint64_t EndClock(std::uint64_t Now) const;

    // The line level for clock Now; Now never decreases between calls. Inline: once a clock.
    bool Level(std::uint64_t Now)
    {
        if (Now < FNextEdge)
            return FLevel;
        return Advance(Now);
    }

    // True when nothing is queued and the last character has been sent out.
    bool Idle() const { return FQueue.empty() && FBit < 0; }
    std::size_t Queued() const { return FQueue.size(); }
    std::uint64_t CharactersSent() const { return FSent; }

private:
    struct Character {
        std::uint8_t value;
        bool stopLow;
    };
    bool Advance(std::uint64_t Now);
    void Schedule(double EdgeTime);

    double FBitClocks;
    std::deque<Character> FQueue;
    Character FCurrent{0, false};
    int FBit = -1;              // bit index within the current character; -1 while idle
    double FBitStart = 0;       // exact start time of the current bit
    double FFreeAt = 0;         // exact time from which the next character may start
    double FNotBefore = 0;      // set by StartNotBefore
    std::uint64_t FNextEdge = 0; // first clock at which Level must look again
    bool FLevel = true;
    std::uint64_t FSent = 0;
};

} // namespace zuv::rtl
