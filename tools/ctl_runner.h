#pragma once
// Runs the operations of a zuv-ctl plan on an open link, as the panel's controller sends
// them: the same processor commands, the same designs from the same slider positions, the
// sweep at the panel's 10 ms pace. Keeps the run's setting and sweep as the panel keeps its
// own, starting from the panel's state after start-up.

#include "device/fpga_com_base.h"
#include "device/fpga_zuv.h"
#include "device/status_report.h"
#include "tools/ctl_plan.h"
#include "tools/ctl_status.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zuv {

struct TCtlRunOptions {
    // Real time: the sweep's ticks 10 ms apart and send at the line's pace. Without, both go
    // as fast as the port takes them (the dry run).
    bool Paced = true;
    // A signalfd for SIGINT, SIGTERM and SIGHUP; -1 for none. SIGINT ends a sweep between two
    // loads and the run goes on; outside a sweep, and for the other two anywhere, the run
    // stops at the next boundary between units.
    int InterruptFd = -1;
    // How failures name the port: "COM1", "/dev/ttyUSB0", "standard output".
    std::string PortName;
    // Called after each operation and after each load of a sweep (the dry run's line ends).
    std::function<void()> AfterUnit;
    // The port's own reason for a failed write, where it knows one (the dry run's standard
    // output: "Broken pipe"); empty or unset for the general one.
    std::function<std::string()> WriteFailureReason;
    // Where status and verify print what they read (standard output); false when it could not
    // be written. Json: status prints its reports as JSON.
    std::function<bool(const std::string&)> Print;
    bool Json = false;
};

class TCtlRunner {
public:
    // Link must be open; the processor object is made on it with address F1.
    TCtlRunner(TFPGACOMBase& Link, TCtlRunOptions Options);

    // Runs Operations in order and stops at the first that does not get all its bytes out.
    // Returns 0 when every byte was written, 1 when a write failed, the port went away or the
    // run was interrupted outside a sweep; Error() then holds the one-line reason naming the
    // operation and how many of its bytes went out.
    int Run(const std::vector<TCtlOperation>& Operations);
    const std::string& Error() const { return FError; }

    // The filter loads sent by sweeps so far (tests and figures).
    std::int64_t SweepLoads() const { return FSweepLoads; }

private:
    void Do(const TCtlInit&);
    void Do(const TCtlLoad&);
    void Do(const TCtlMute&);
    void Do(const TCtlReset&);
    void Do(const TCtlCodec&);
    void Do(const TCtlWrite&);
    void Do(const TCtlSweep&);
    void Do(const TCtlSend&);
    void Do(const TCtlStatus&);
    void Do(const TCtlVerify&);

    void SendFilter();
    // A filter load into Slot as the run sends it, for verify's count.
    void Loaded(std::uint8_t Slot, const TBiquadCoeffs& Words);

    // Status requests and their answers. Request sends one with a fresh token and returns it;
    // Await waits up to Wait for the report that carries Token (false with FError set when none
    // came, or when interrupted); Received takes what the port delivered.
    std::uint32_t Request();
    bool Await(std::uint32_t Token, std::chrono::milliseconds Wait, const char* Operation);
    void Received(ByteView Data);
    // "no answer from the processor on COM1 in 1 s: ..." with what came instead, if anything.
    std::string NoAnswer(std::chrono::milliseconds Wait) const;
    bool Print(const std::string& Text);
    // Takes the run's first report for verify, before its first operation.
    bool TakeBaseline(std::chrono::milliseconds Wait);
    bool Failed() const;
    // True when a signal has come (FStopSignal tells which; SIGTERM and SIGHUP also set FStop).
    bool Interrupted();
    // Takes the signal waiting on the descriptor.
    void TakeSignal();
    // "interrupted" for SIGINT, else "stopped by SIGTERM" and the like.
    std::string SignalText() const;
    // Waits until Deadline (draining the port); false when interrupted first.
    bool WaitUntil(std::chrono::steady_clock::time_point Deadline);

    TFPGACOMBase& FLink;
    TFPGAZUV FProcessor;
    TCtlRunOptions FOptions;
    std::string FError;
    std::uint64_t FFailuresBefore = 0;
    int FStopSignal = 0; // the last signal taken
    bool FStop = false;  // a signal that ends the whole run

    // The run's setting, as slider positions and the response; the sweep's state.
    TFilterResponse FResponse = TFilterResponse::LowPass;
    int FCutoffPosition = 0;
    int FResonancePosition = 0;
    float FSweepPos = 0;
    float FSweepStep = 0;
    std::int64_t FSweepLoads = 0;

    // The reports read from the port.
    TStatusReader FReader;
    std::uint64_t FBytesReceived = 0;
    std::uint32_t FNextToken = 0;
    std::uint32_t FWantedToken = 0;
    std::optional<TStatusReport> FAnswer;  // the report carrying FWantedToken
    std::deque<TStatusReport> FWatched;    // reports not yet printed by a watch (a few at most)
    bool FWatching = false;
    std::uint64_t FWatchDropped = 0;       // reports a watch could not keep up with
    // verify: the report before the run (or the last verify's) and what was sent since.
    std::optional<TStatusReport> FBefore;
    std::uint64_t FBytesAtBefore = 0;
    TVerifyExpectation FExpect;
};

} // namespace zuv
