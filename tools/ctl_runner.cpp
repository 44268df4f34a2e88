#include "tools/ctl_runner.h"

#include "app/control_rules.h"
#include "app/panel_sequences.h"
#include "design/panel_grid.h"
#include "device/codec_interface.h"
#include "serial/simple232.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace zuv {

namespace {

using Clock = std::chrono::steady_clock;

// send hands the capture to the port in pieces this large, each at its time on the line.
constexpr std::size_t SendPiece = 32;
// The port is drained at least this often while the run waits.
constexpr auto DrainInterval = std::chrono::milliseconds(20);

} // namespace

TCtlRunner::TCtlRunner(TFPGACOMBase& Link, TCtlRunOptions Options)
    : FLink(Link)
    , FProcessor(Link)
    , FOptions(std::move(Options))
    , FResponse(StartResponse)
    , FCutoffPosition(StartCutoffPosition)
    , FResonancePosition(StartResonancePosition)
    , FSweepPos(SweepStartPos)
    , FSweepStep(SweepStartStep)
{
    FProcessor.SetAddress(ProcessorAddress);
}

int TCtlRunner::Run(const std::vector<TCtlOperation>& Operations)
{
    for (const TCtlOperation& op : Operations) {
        if (FStop || Interrupted()) {
            FError = SignalText() + " before " + OperationName(op) + "; nothing of it was sent";
            return 1;
        }
        const std::uint64_t bytesBefore = ComBytesWritten();
        FFailuresBefore = FLink.WriteFailures();
        std::visit([this](const auto& o) { Do(o); }, op);
        FLink.Port().Poll(); // what the processor sent back is read and discarded
        if (FOptions.AfterUnit)
            FOptions.AfterUnit();
        const std::uint64_t went = ComBytesWritten() - bytesBefore;
        if (Failed()) {
            std::string why = ComLost() ? "the port went away" : "the write was refused or did not finish in time";
            if (FOptions.WriteFailureReason)
                if (std::string own = FOptions.WriteFailureReason(); !own.empty())
                    why = std::move(own);
            FError = std::string(OperationName(op)) + ": writing to " + FOptions.PortName + " failed after " +
                     std::to_string(went) + (went == 1 ? " byte" : " bytes") + " of it went out (" + why + ")";
            return 1;
        }
        if (!FError.empty()) // interrupted inside send
            return 1;
        if (FStop) {
            FError = SignalText() + " during " + OperationName(op) + " after " + std::to_string(went) +
                     (went == 1 ? " byte" : " bytes") + " of it went out";
            return 1;
        }
    }
    return 0;
}

bool TCtlRunner::Failed() const
{
    return FLink.WriteFailures() != FFailuresBefore;
}

void TCtlRunner::SendFilter()
{
    SendFilterLoad(FProcessor, FResponse, CutoffNoteAt(FCutoffPosition), ResonanceAt(FResonancePosition));
}

void TCtlRunner::Do(const TCtlInit&)
{
    // The panel's FormCreate after the port: codecs, reset block, then the start-up setting,
    // whose three control events and the direct send make four equal loads.
    SendPowerUp(FProcessor, [this] { return Failed(); });
    FResponse = StartResponse;
    FCutoffPosition = StartCutoffPosition;
    FResonancePosition = StartResonancePosition;
    for (int load = 0; load < StartUpLoads && !Failed(); ++load)
        SendFilter();
    FSweepPos = SweepStartPos;
    FSweepStep = SweepStartStep;
}

void TCtlRunner::Do(const TCtlLoad& Load)
{
    if (Load.Setting) {
        FResponse = Load.Setting->Response;
        FCutoffPosition = Load.Setting->CutoffPosition;
        FResonancePosition = Load.Setting->ResonancePosition;
    }
    FProcessor.LoadFilter(Load.Slot, Load.Words);
}

void TCtlRunner::Do(const TCtlMute& Mute)
{
    FProcessor.SetMute(Mute.Muted);
}

void TCtlRunner::Do(const TCtlReset&)
{
    SendResetBlock(FProcessor);
    if (!Failed())
        SendFilter();
}

void TCtlRunner::Do(const TCtlCodec& Codec)
{
    TCodecInterface codec;
    FProcessor.SendCodecStream(codec.WriteRegister(Codec.Codec, Codec.Reg, Codec.Value));
}

void TCtlRunner::Do(const TCtlWrite& Write)
{
    FProcessor.BeginWrite(Write.Address);
    for (std::uint32_t word : Write.Words)
        FProcessor.WriteLongWord(word);
    FProcessor.EndWrite();
}

void TCtlRunner::Do(const TCtlSweep& Sweep)
{
    if (Sweep.From) {
        FSweepPos = *Sweep.From;
        FSweepStep = SweepStartStep;
    }
    const auto tick = std::chrono::milliseconds(SweepTickMs);
    Clock::time_point next = Clock::now();
    for (std::int64_t n = 0; !Sweep.Ticks || n < *Sweep.Ticks; ++n) {
        next += tick;
        if (FOptions.Paced ? !WaitUntil(next) : Interrupted())
            return; // between two loads: the line is idle
        // One tick of the panel's timer: the slider moves, and a changed position sends.
        const int position = ClampPosition(TSlider::tbCutoff, SweepTick(FSweepPos, FSweepStep));
        if (position == FCutoffPosition)
            continue;
        FCutoffPosition = position;
        SendFilter();
        ++FSweepLoads;
        if (FOptions.AfterUnit)
            FOptions.AfterUnit();
        if (Failed())
            return;
    }
}

void TCtlRunner::Do(const TCtlSend& Send)
{
    const Clock::time_point start = Clock::now();
    for (std::size_t at = 0; at < Send.Bytes.size(); at += SendPiece) {
        if (FOptions.Paced) {
            const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(static_cast<double>(at) / LinkBytesPerSecond));
            if (!WaitUntil(due)) {
                FError = "send: " + SignalText() + " after " + std::to_string(at) + " of the " +
                         std::to_string(Send.Bytes.size()) + " bytes of " + Send.Path;
                return;
            }
        }
        FLink.Send(ByteView(Send.Bytes).substr(at, SendPiece));
        if (Failed())
            return;
    }
}

bool TCtlRunner::Interrupted()
{
    if (FOptions.InterruptFd < 0)
        return false;
    pollfd p{FOptions.InterruptFd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
        return false;
    TakeSignal();
    return true;
}

std::string TCtlRunner::SignalText() const
{
    if (FStopSignal == SIGINT)
        return "interrupted";
    const char* name = ::sigabbrev_np(FStopSignal);
    return std::string("stopped by SIG") + (name ? name : "?");
}

void TCtlRunner::TakeSignal()
{
    signalfd_siginfo info{};
    if (::read(FOptions.InterruptFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
        return;
    FStopSignal = static_cast<int>(info.ssi_signo);
    if (FStopSignal != SIGINT)
        FStop = true;
}

bool TCtlRunner::WaitUntil(Clock::time_point Deadline)
{
    for (;;) {
        FLink.Port().Poll();
        const Clock::time_point now = Clock::now();
        if (now >= Deadline)
            return !Interrupted();
        const auto wait = std::min<Clock::duration>(Deadline - now, DrainInterval);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        if (FOptions.InterruptFd < 0) {
            ::ppoll(nullptr, 0, &timeout, nullptr);
            continue;
        }
        pollfd p{FOptions.InterruptFd, POLLIN, 0};
        if (::ppoll(&p, 1, &timeout, nullptr) > 0 && (p.revents & POLLIN)) {
            TakeSignal();
            return false;
        }
    }
}

} // namespace zuv
