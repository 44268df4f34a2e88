#pragma once
// The server of a far end's virtual port, for zuv-emulator's live run and zuv-rtl-sim's port
// mode alike: it opens the capture, the port and the log in their order, reads what the panel
// writes (at most kReadsPerWakeup reads a wake-up, the port left alone for kNoClientRetry after
// a hang-up or a failing read), hands every chunk to the capture and then to its back-end (the
// emulator's model, or the Verilated design with its line and sound), writes the back-end's
// replies (the status reports) back, gives the terminal's exclusive mode back to everybody
// when its holder is gone, ends on an ending signal, and finishes: the back-end's backlog for
// at most kFinishTime, the port, the back-end, then the log and the capture for at most
// kFinishTime.
//
// The server owns no loop of its own. A loop drives it through two calls: NextWait() says what
// to wait for (descriptors, a time), AfterWait() does what came. Serve() is that loop on poll
// (zuv-rtl-sim); emulator/live/port_server_qt.h is the same two calls in Qt's event loop
// (zuv-emulator, whose window needs that loop).

#include "common/byte_string.h"
#include "emulator/core/capture_file.h"
#include "emulator/core/ending_signals.h"
#include "emulator/core/exit_status.h"
#include "emulator/core/unit_log.h"
#include "emulator/core/virtual_port.h"

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuv::emu {

// What one wait of the loop looks for: any of Fds readable, or the time Until (none: only the
// descriptors end the wait).
struct PortWait {
    using Clock = std::chrono::steady_clock;
    std::vector<pollfd> Fds;
    std::optional<Clock::time_point> Until;

    void Watch(int Fd) { Fds.push_back({Fd, POLLIN, 0}); }
    void WakeBy(Clock::time_point When)
    {
        if (!Until || When < *Until)
            Until = When;
    }
};

// What serves the port's bytes: the processor behind the port.
class PortBackend {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~PortBackend() = default;
    // A chunk the panel wrote, in order, once the capture has it.
    virtual void Received(ByteView Bytes) = 0;
    // After each batch of reads.
    virtual void AfterReads() {}
    // What it waits for of its own: its descriptors, the time of its next work (Now when it has
    // work to do at once).
    virtual void AddWaits(PortWait& Wait, Clock::time_point Now)
    {
        (void)Wait;
        (void)Now;
    }
    // After every wait, whatever ended it.
    virtual void Work(Clock::time_point Now) { (void)Now; }
    // Once the run ends, while the port is still there: takes up what it received and has not
    // taken up yet, until Deadline at most. Returns the bytes left over.
    virtual std::size_t Drain(Clock::time_point Deadline)
    {
        (void)Deadline;
        return 0;
    }
    // Once the port is gone, before the log and the capture finish.
    virtual void Finish() {}
};

class PortServer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kNoClientRetry{50};
    static constexpr int kReadsPerWakeup = 16;
    // How often to look at the exclusive mode where there is no word of opens and closes.
    static constexpr std::chrono::milliseconds kExclusiveCheck{250};
    // How long the back-end's backlog, and then the outputs, may take once the run ends; a reader
    // not taking it by then loses it, so that the program always ends soon after a signal.
    static constexpr std::chrono::milliseconds kFinishTime{500};

    struct Options {
        std::string Program; // starts every line said on standard error: "Program: "
        std::optional<int> Port;
        std::optional<std::string> Capture;
        std::string CaptureShown; // the capture's path as the messages show it
        bool Log = false;
    };

    // Opens the capture (before the port is offered: a FIFO waits for its reader, or for an
    // ending signal), the port, then empties the capture (a run that cannot have its port leaves
    // an earlier capture as it was) and makes the log. Returns nullptr with the run's exit status
    // in Status when it ends here: kExitOk (a signal while a FIFO waited), kExitUsage (the
    // capture), kExitFailure (the port; one line said). Signals must outlive the server.
    static std::unique_ptr<PortServer> Open(Options Opt, EndingSignals& Signals, int& Status);

    PortServer(Options Opt, EndingSignals& Signals) : FOpt(std::move(Opt)), FSignals(Signals) {}
    PortServer(const PortServer&) = delete;
    PortServer& operator=(const PortServer&) = delete;

    const VirtualPort& Port() const { return *FPort; }
    // --log's writer, or null.
    UnitLog* Log() { return FLog.get(); }

    // "Program: processor on COMn (/dev/pts/k)" on standard error.
    void Announce() const;

    // What the loop waits for next.
    PortWait NextWait(PortBackend& Backend);
    // After the wait: Ready is the wait's descriptors with what came on each (revents). Returns
    // false when an ending signal came: the run is over.
    bool AfterWait(PortBackend& Backend, const std::vector<pollfd>& Ready);

    // The loop on poll, until an ending signal. Returns kExitOk, or kExitFailure after one line
    // when poll fails.
    int Serve(PortBackend& Backend);

    // Ends the run (see above). Returns Status, or kExitFailure when the log or the capture is
    // not whole.
    int Finish(PortBackend& Backend, int Status);

    // Writes a reply (a status report) to the panel's end without waiting: nothing while more
    // than MaxUnread bytes sent before are unread there, and what fits in a full terminal.
    // Nothing once the run is finishing.
    void Reply(ByteView Bytes, std::size_t MaxUnread);

private:
    void ReadBatch(PortBackend& Backend);
    void Say(const std::string& Line) const;

    Options FOpt;
    EndingSignals& FSignals;
    // In the order they are made; the port goes first at the end.
    std::unique_ptr<CaptureFile> FCapture;
    std::unique_ptr<VirtualPort> FPort;
    std::unique_ptr<UnitLog> FLog;
    Clock::time_point FQuietUntil{};
    Clock::time_point FNextExclusiveCheck{};
    bool FReportedFailure = false;
    std::uint64_t FReceived = 0;
    ByteString FChunk;
};

} // namespace zuv::emu
