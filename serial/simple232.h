#pragma once
// The serial port of the system: one process-wide port handle, the unit procedures that act
// on it, and TSimple232, which wraps them for the device link and drains received bytes
// every 20 ms. No operation raises, shows or logs anything; failures are a false result.

#include "common/byte_string.h"
#include "serial/port_probe.h"
#include "serial/receive_watch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace zuv {

// ---- Unit procedures, all acting on the one process-wide port -------------------------------

// Opens COMn exclusively (against this process and any other, root included).
// Returns false, and leaves no port open, when a port is already open (that port stays open),
// when COMn maps to no device, or when the device cannot be opened or is in use.
bool ComOpen(std::uint8_t Port);

// Opens the device at the path Device (e.g. "/dev/ttyUSB0") exclusively, as ComOpen opens the
// device behind a COM number; the machine's console and its aliases are refused (only a pin of
// the ports folder offers the console). Returns false, and leaves no port open, when a port is
// already open (that port stays open), or when the device cannot be opened or is in use
// (ProbeDevice tells why).
bool ComOpenDevice(const std::string& Device);

// Closes the open port, leaving it as it was found (its settings put back, exclusive flag and
// lock released).
// Returns false when no port was open or the close failed; the handle is invalid afterwards.
bool ComClose();

// The numbers among 1..9 of the ports that can be opened, as decimal digits joined by ","
// (e.g. "2,5"), found by opening and at once closing each. Empty when none can be opened,
// and empty while a port of this process is open (that port is left undisturbed).
ByteString ComListPorts();

// The same list, with Probes := what the probe found for each mapped number among 1..9 and
// for the consoles withheld from the mapping (serial/port_probe.h). Each port is opened once.
// Probes is empty while a port of this process is open.
ByteString ComListPorts(std::vector<PortProbe>& Probes);

// Applies Baud (any rate the driver takes), 8 data bits, no parity, one stop bit, raw binary
// mode and software flow control off. Returns false when no port is open or the driver
// refuses the settings; the port then keeps what the driver holds.
bool ComSetBaud(std::int32_t Baud);

// Writes all of Data in one call. Returns false when no port is open (nothing is called),
// or when the write fails or cannot finish within a deadline derived from the byte count and
// the baud rate. An empty Data makes one write of 0 bytes.
bool ComWrite(ByteView Data);

// Count := the number of received bytes waiting. Returns false (Count 0) when no port is open
// or the query fails.
bool ComBytesWaiting(std::int32_t& Count);

// Data := the bytes waiting (at most 65536; the rest stays for the next call). Returns false,
// with Data empty, when no port is open, nothing is waiting, or the read fails or falls short.
bool ComRead(ByteString& Data);

// True while a port is open.
bool ComIsOpen();

// The bytes that the writes to the open port have handed to the device since it was opened,
// a failed write's share included. 0 while no port is open.
std::uint64_t ComBytesWritten();

// True when the open port has gone away (a pulled adapter, a far end that closed): a write or
// a query of it failed with a hang-up, EIO or ENXIO. The port stays open, and every later
// operation on it fails. False when no port is open or the port has not gone.
bool ComLost();

// ---- TSimple232 -----------------------------------------------------------------------------

class TSimple232 {
public:
    using TReceiveEvent = std::function<void(TSimple232& Sender, const ByteString& Data)>;
    using TLostEvent = std::function<void(TSimple232& Sender)>;

    // Creates the 20 ms poll timer, running from creation. Opens nothing.
    // The timer drains received bytes every 20 ms while there is something to drain. When a
    // tick finds the port closed, or open with nothing waiting, the timer rests: it starts
    // again when the port reports received bytes (the platform's watch on the open port) or when
    // Open succeeds. So an idle panel does not wake 50 times a second for nothing, and bytes
    // that arrive are still drained within one interval. A port that has hung up keeps the
    // timer running at its interval (its reads fail; nothing spins).
    TSimple232();
    // Stops the timer, then closes the port with ComClose, whoever opened it.
    virtual ~TSimple232();

    TSimple232(const TSimple232&) = delete;
    TSimple232& operator=(const TSimple232&) = delete;

    // ComOpen(Port); on success ComSetBaud(Baud) and true whatever the settings gave.
    // False, with no setting touched, when the open fails.
    bool Open(std::uint8_t Port, std::int32_t Baud);
    // The same for the device at the path Device, with ComOpenDevice.
    bool OpenDevice(const std::string& Device, std::int32_t Baud);
    // ComClose and its result.
    bool Close();
    // True while the process-wide port is open, whoever opened it.
    bool IsOpen() const;
    // When open: ComWrite(Data). Returns false only when a port is open and the write failed;
    // true when written or when no port is open (the bytes are then dropped by design).
    bool Send(ByteView Data);
    // The timer's handler: reads what is waiting and hands it to OnReceive, or discards it.
    void Poll();

    // Optional receiver of polled bytes. Nothing in the panel assigns it.
    TReceiveEvent FOnReceive;
    // Optional: called once when Send or the poll first finds the open port gone (ComLost);
    // again only after a fresh Open.
    TLostEvent FOnLost;

    // The poll timer, for tests that want to stop or inspect it.
    QTimer& Timer() { return *FTimer; }

private:
    // After a successful open: the settings and the poll timer. Returns true.
    bool Opened(std::int32_t Baud);
    void Tick();
    void Rest();
    void ReportLost();

    std::unique_ptr<QTimer> FTimer;
    std::unique_ptr<ReceiveWatch> FReady; // watches the open port while the timer rests
    bool FLostReported = false;
};

} // namespace zuv
