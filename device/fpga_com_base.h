#pragma once
// The device link to the FPGA and the framing of its wire format.
//
// The stream from the PC to the FPGA is a plain concatenation of units:
//   frame:        1B 00, payload with every 1B doubled, 1B 01
//   codec stream: 1B 80, one byte 80+(state & 0F) per state but the last, 04
// 32-bit values in payloads are little-endian (AppendLongWord).

#include "common/byte_string.h"
#include "device/link_rate.h"
#include "serial/port_return.h"
#include "serial/simple232.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zuv {

// LinkBaudRate is in device/link_rate.h.
inline constexpr std::string_view FrameStart{"\x1B\x00", 2};
inline constexpr std::string_view FrameEnd{"\x1B\x01", 2};

// Appends Value as four bytes, least significant first.
void AppendLongWord(ByteString& S, std::uint32_t Value);

// What the link knows of its port: none open, open, or open but gone away (a pulled adapter,
// a far end that closed: a write or poll failed with a hang-up, EIO or ENXIO).
enum class TLinkState { NotConnected, Connected, Lost };

// The serial link: owns the process's one TSimple232 and sends raw bytes.
class TFPGACOMBase {
public:
    TFPGACOMBase();                 // creates the port object, closed
    virtual ~TFPGACOMBase();        // destroys it, which closes the port

    TFPGACOMBase(const TFPGACOMBase&) = delete;
    TFPGACOMBase& operator=(const TFPGACOMBase&) = delete;

    // Closes an open port first, then opens COMn at LinkBaudRate. False when it cannot be
    // opened; the link is then closed. On success the link remembers which device COMn led
    // to: once that port is lost, it watches COMn and opens it again, as here, when the number
    // leads to the same device again (serial/port_return.h), then calls FOnReturn.
    bool Open(std::uint8_t Port);
    // The same for the device at the path Device (e.g. "/dev/ttyUSB0").
    bool OpenDevice(const std::string& Device);

    // All of Data in one port write; dropped silently while no port is open.
    // Returns false only when a port is open and the write failed (wholly or part-way).
    bool Send(ByteView Data);

    // True after a write failed, until Resync has gone through or a port is opened afresh.
    // A failed write may have stopped anywhere in a unit, even between the two bytes of a
    // doubled 1B or of a marker.
    bool WriteFailed() const { return FWriteFailed; }
    // The number of writes that failed since the port was opened; unlike WriteFailed, a
    // Resync does not clear it.
    std::uint64_t WriteFailures() const { return FWriteFailures; }
    // After a failed write: sends one 00, so that a lone 1B left on the wire pairs with it
    // (1B 00, a frame start) instead of with the next unit's leading 1B (1B 1B, a payload
    // byte that would join the next frame to the cut one). Elsewhere the 00 falls inside the
    // cut unit, or between units, where the receiver discards it. Returns true when nothing
    // needed sending or the byte went out; false when the port still refuses it.
    bool Resync();

    // The state of the port: NotConnected while none is open, Lost once the open port has
    // gone (it stays so until a port is opened afresh, by the caller or on the port's
    // return), else Connected. Never fails.
    TLinkState State() const;
    // The COM number of the last successful Open; 0 before any, and after OpenDevice.
    std::uint8_t PortNumber() const { return FPortNumber; }
    // Optional: called once when the open port is found gone (State turns Lost), from inside
    // the send or the poll that found it.
    std::function<void()> FOnLost;
    // Optional: called when a lost COM port has been opened again on its return, from inside
    // the watch's look that found it; the device behind it then knows nothing of what was sent
    // before. Not called for an Open by the caller.
    std::function<void()> FOnReturn;
    // The watch on the lost port, while there is one (for tests: how often it has looked).
    const TPortReturnWatch* ReturnWatch() const { return FReturn.get(); }

    TSimple232& Port() { return *FPort; }

private:
    // Closes an open port and clears the write-failure record, as every open begins.
    void Restart();
    // The open port has gone: watch its number for the same device, when it has one.
    void WatchForReturn();
    // The watch found the device back: open it as Open does.
    void Returned();

    std::unique_ptr<TSimple232> FPort;
    std::unique_ptr<TPortReturnWatch> FReturn;
    ComPortMark FMark; // of the device behind FPortNumber, taken at its Open
    bool FWriteFailed = false;
    std::uint64_t FWriteFailures = 0;
    std::uint8_t FPortNumber = 0;
};

// One addressed device behind the link: frames its payloads and sends codec streams.
class TFPGADevice {
public:
    explicit TFPGADevice(TFPGACOMBase& Link); // address 0 (unassigned)
    virtual ~TFPGADevice();                   // the link is left open and untouched

    TFPGADevice(const TFPGADevice&) = delete;
    TFPGADevice& operator=(const TFPGADevice&) = delete;

    // Takes Value only while the address is still 0; the address is set once.
    void SetAddress(std::uint8_t Value);
    std::uint8_t Address() const { return FAddress; }

    // Stuffs Data (1B -> 1B 1B) and sends it in one write. No markers, no address.
    void SendPayload(ByteView Data);
    void BeginFrame(); // sends 1B 00
    void EndFrame();   // sends 1B 01
    // Sends Stream as a codec stream unit; an empty Stream sends nothing.
    void SendCodecStream(ByteView Stream);

    // True when a write of the current frame failed: the frame is then left unclosed, so the
    // receiver drops it at the next unit start, and callers send no further frame of the same
    // operation. The next BeginFrame or SendCodecStream starts afresh.
    bool FrameCut() const { return FFrameCut; }

protected:
    TFPGACOMBase& FLink;
    std::uint8_t FAddress = 0;

private:
    // Before a unit starts: re-synchronises the link after a failed write. False when that
    // failed too; the unit is then not sent at all.
    bool StartUnit();

    bool FFrameCut = false;
};

} // namespace zuv
