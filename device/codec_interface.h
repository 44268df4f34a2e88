#pragma once
// Pin-state streams for the codecs' three-wire control bus. A pin state is one byte 00..0F:
// bit 0 clock, bit 1 data, bit 2 select of codec 0, bit 3 select of codec 1. Idle is 0C.

#include "common/byte_string.h"

#include <cstdint>
#include <memory>

namespace zuv {

class TCodecInterfaceBuilder {
public:
    TCodecInterfaceBuilder() = default;
    virtual ~TCodecInterfaceBuilder() = default;

    void Clear();        // empties the stream; the levels stay
    void Hold();         // appends the current state again
    void Select0Low();
    void Select0High();
    void Select1Low();
    void Select1High();
    void ClockLow();
    void ClockHigh();
    void DataLow();
    void DataHigh();
    // Returns the stream, then empties it and sets the levels back to idle (appends nothing).
    ByteString TakeStream();

private:
    void AddState();

    ByteString FStream;
    bool FSelect0 = true;
    bool FSelect1 = true;
    bool FClock = false;
    bool FData = false;
};

class TCodecInterface {
public:
    TCodecInterface();
    virtual ~TCodecInterface();

    // The 53 states of one register write; Codec above 1 is taken as 1, Reg's low 7 bits and
    // Value's low 9 bits count.
    ByteString WriteRegister(std::uint8_t Codec, std::uint8_t Reg, std::uint16_t Value);

private:
    std::unique_ptr<TCodecInterfaceBuilder> FBuilder;
};

// The set-up streams: the eleven writes of the set-up table, 583 states each.
ByteString CodecSetupStream0();
ByteString CodecSetupStream1();

} // namespace zuv
