/*
 * Walks a plan's operations in order, turning each into processor commands on the link and
 * stopping at the first that fails. Run picks the Do overload for an operation, then judges the
 * outcome from shared state: the link's failure count, FError and FStop. Each Do also adds what it
 * sent to FExpect, which verify holds against two status reports, one from before and one from
 * after. Incoming bytes reach Received only through the port's callback, so the waiting loops keep
 * polling the port. Signals are read from a descriptor between units of work, so that a filter
 * load is not cut in the middle.
 */
#include "tools/ctl_runner.h"

#include "app/control_rules.h"
#include "app/panel_sequences.h"
#include "design/panel_grid.h"
#include "device/codec_interface.h"
#include "serial/simple232.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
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
// Reports a watch holds before it prints them; more are dropped (and counted).
constexpr std::size_t MostWatched = 64;

// %g drops trailing zeros: 1000 ms gives "1 s" and 1500 ms gives "1.5 s".
std::string SecondsText(std::chrono::milliseconds Wait)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(Wait.count()) / 1000.0);
    return text;
}

std::string Plural(std::uint64_t N, const char* One, const char* Many)
{
    return std::to_string(N) + " " + (N == 1 ? One : Many);
}

} // namespace

// The receive callback captures this, so the runner has to stay at one address and outlive any
// polling of the port. The setting and sweep begin at the start-up values, so a sweep or reset
// works even in a plan without init.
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
    // A token no earlier run is likely to have left in the processor.
    std::random_device seed;
    // Request increments before use, so the seed itself is not sent as the first token.
    FNextToken = seed();
    FLink.Port().FOnReceive = [this](TSimple232&, const ByteString& Data) { Received(Data); };
}

int TCtlRunner::Run(const std::vector<TCtlOperation>& Operations)
{
    // verify compares with a report taken before anything of the run was sent.
    for (const TCtlOperation& op : Operations)
        if (const auto* verify = std::get_if<TCtlVerify>(&op)) {
            // One baseline serves the whole run, taken with the first verify's wait; each later
            // verify compares with the report of the verify before it. TakeBaseline has set FError
            // itself when it returns false.
            if (!TakeBaseline(verify->Wait))
                return 1;
            break;
        }
    for (const TCtlOperation& op : Operations) {
        // Interrupted consumes the signal, so a SIGINT seen here must end the run now; only the
        // other signals leave FStop set as a lasting mark.
        if (FStop || Interrupted()) {
            FError = SignalText() + " before " + OperationName(op) + "; nothing of it was sent";
            return 1;
        }
        const std::uint64_t bytesBefore = ComBytesWritten();
        // The link's failure count only has meaning as a difference. Taken here, it makes Failed
        // speak of this operation alone, and bytesBefore does the same for the byte count in the
        // messages.
        FFailuresBefore = FLink.WriteFailures();
        std::visit([this](const auto& o) { Do(o); }, op);
        FLink.Port().Poll(); // what the processor sent back is read and discarded
        if (FOptions.AfterUnit)
            FOptions.AfterUnit();
        const std::uint64_t went = ComBytesWritten() - bytesBefore;
        // A failed write is checked first because the operations return early on it without
        // setting FError; the message with the byte count is made here for them all. The port's
        // own reason, when not empty, replaces the general one.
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
        // Reached when a signal other than SIGINT ended a sweep or a watch, both of which return
        // without an error text. A SIGINT there leaves FStop false, and the loop goes on to the
        // next operation.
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

// The words are designed a second time for Loaded, from the same response and positions, so that
// verify expects exactly what went out. Both calls must keep the same arguments.
void TCtlRunner::SendFilter()
{
    SendFilterLoad(FProcessor, FResponse, CutoffNoteAt(FCutoffPosition), ResonanceAt(FResonancePosition));
    Loaded(FilterSlot, Design(FResponse, CutoffNoteAt(FCutoffPosition), ResonanceAt(FResonancePosition)));
}

// A load counts as two frames, both block writes, with one commit between them. Loads into other
// slots are counted too, but only slot 0 has its words kept, since a status report carries that
// slot alone; the latest load replaces the earlier words.
void TCtlRunner::Loaded(std::uint8_t Slot, const TBiquadCoeffs& W)
{
    FExpect.Frames += 2;
    FExpect.BlockWrites += 2;
    FExpect.Commits += 1;
    if (Slot == 0)
        FExpect.Slot0 = std::array<std::int32_t, 5>{W.B0, W.B1, W.B2, W.A1, W.A2};
}

// Counting before the failure check does no harm, because a failed write ends the run before a
// verify could use the counts. With four start-up loads the whole operation comes to 1 + 4 * 2 = 9
// frames, 9 block writes, 4 commits and 2 codec streams.
void TCtlRunner::Do(const TCtlInit&)
{
    // The panel's FormCreate after the port: codecs, reset block, then the start-up setting,
    // whose three control events and the direct send make four equal loads.
    SendPowerUp(FProcessor, [this] { return Failed(); });
    FExpect.CodecStreams += 2;
    FExpect.Frames += 1;
    FExpect.BlockWrites += 1;
    FExpect.Resets += 1;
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
    // Without a setting the words are sent as they are and the run's positions stay as they were,
    // so a later reset or sweep starts from the previous setting and not from these words.
    if (Load.Setting) {
        FResponse = Load.Setting->Response;
        FCutoffPosition = Load.Setting->CutoffPosition;
        FResonancePosition = Load.Setting->ResonancePosition;
    }
    FProcessor.LoadFilter(Load.Slot, Load.Words);
    Loaded(Load.Slot, Load.Words);
}

void TCtlRunner::Do(const TCtlMute& Mute)
{
    FProcessor.SetMute(Mute.Muted);
    FExpect.Frames += 1;
    FExpect.MuteCommands += 1;
    FExpect.Muted = Mute.Muted;
}

// The reset block is followed by a load of the run's current setting, so one reset adds 3 frames,
// 3 block writes, 1 reset and 1 commit to the expectation.
void TCtlRunner::Do(const TCtlReset&)
{
    SendResetBlock(FProcessor);
    FExpect.Frames += 1;
    FExpect.BlockWrites += 1;
    FExpect.Resets += 1;
    if (!Failed())
        SendFilter();
}

void TCtlRunner::Do(const TCtlCodec& Codec)
{
    TCodecInterface codec;
    FProcessor.SendCodecStream(codec.WriteRegister(Codec.Codec, Codec.Reg, Codec.Value));
    FExpect.CodecStreams += 1;
}

void TCtlRunner::Do(const TCtlWrite& Write)
{
    FProcessor.BeginWrite(Write.Address);
    for (std::uint32_t word : Write.Words)
        FProcessor.WriteLongWord(word);
    FProcessor.EndWrite();
    // Stays false until a verify succeeds and starts a new expectation, even if later operations
    // are fully known.
    FExpect.ContentKnown = false; // any register, a commit among them
}

// Continues from where the last sweep stopped unless From is given. Without Ticks it runs until a
// signal or a failed write.
void TCtlRunner::Do(const TCtlSweep& Sweep)
{
    if (Sweep.From) {
        FSweepPos = *Sweep.From;
        FSweepStep = SweepStartStep;
    }
    const auto tick = std::chrono::milliseconds(SweepTickMs);
    // Deadlines are added up from the start instead of measured from the last load, so the time a
    // load takes does not slow the sweep. A tick that comes late is followed by the next without a
    // wait until the schedule is caught up.
    Clock::time_point next = Clock::now();
    for (std::int64_t n = 0; !Sweep.Ticks || n < *Sweep.Ticks; ++n) {
        next += tick;
        if (FOptions.Paced ? !WaitUntil(next) : Interrupted())
            return; // between two loads: the line is idle
        // One tick of the panel's timer: the slider moves, and a changed position sends.
        const int position = ClampPosition(TSlider::tbCutoff, SweepTick(FSweepPos, FSweepStep));
        // Several ticks can round to one slider position; only a change sends, so SweepLoads can
        // be lower than the number of ticks.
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
    FExpect.ContentKnown = false;
    const Clock::time_point start = Clock::now();
    // 70 bytes go out as pieces of 32, 32 and 6, at offsets 0, 32 and 64. Each is due when the
    // bytes before it would have left a line of LinkBytesPerSecond, counted from the start so that
    // delays do not add up.
    for (std::size_t at = 0; at < Send.Bytes.size(); at += SendPiece) {
        if (FOptions.Paced) {
            const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(static_cast<double>(at) / LinkBytesPerSecond));
            if (!WaitUntil(due)) {
                // Set here because a SIGINT leaves FStop false: without this text Run would take a
                // half-sent capture for a finished one.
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

// Looks without waiting and takes at most one signal. A SIGINT is reported by one call only, so
// the caller that gets true has to act on it.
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
    // Reading removes the signal from the descriptor; otherwise the next poll would report the
    // same one again.
    if (::read(FOptions.InterruptFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
        return;
    FStopSignal = static_cast<int>(info.ssi_signo);
    if (FStopSignal != SIGINT)
        FStop = true;
}

// Drains the port at least once, even for a deadline already past, and then every DrainInterval at
// the latest. It does not return early when a report arrives, so callers waiting for one pass
// short deadlines.
bool TCtlRunner::WaitUntil(Clock::time_point Deadline)
{
    for (;;) {
        FLink.Port().Poll();
        const Clock::time_point now = Clock::now();
        if (now >= Deadline)
            return !Interrupted();
        const auto wait = std::min<Clock::duration>(Deadline - now, DrainInterval);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        // ppoll takes seconds and nanoseconds, so waits under a millisecond are not rounded: 20 ms
        // becomes 0 s and 20000000 ns.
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

// ---- status and verify ------------------------------------------------------------------------

void TCtlRunner::Received(ByteView Data)
{
    FBytesReceived += Data.size();
    std::vector<TStatusReport> reports;
    FReader.Feed(Data, reports);
    for (TStatusReport& r : reports) {
        // The answer is copied before the report may be moved into the watch queue below. Token 0
        // means that nothing is awaited.
        if (FWantedToken != 0 && r.token == FWantedToken)
            FAnswer = r;
        if (!FWatching)
            continue;
        // The oldest report gives way: the 65th pushes out the first. The watch prints differences
        // from the last report it printed, so what a dropped one showed is contained in the next
        // line.
        if (FWatched.size() == MostWatched) {
            FWatched.pop_front();
            ++FWatchDropped;
        }
        FWatched.push_back(std::move(r));
    }
}

// True when one of Token's four bytes is the link's escape byte, which the frame would double.
static bool TokenNeedsDoubling(std::uint32_t Token)
{
    // Compared as unsigned, since a plain char above 0x7F may be negative and would then match
    // none of the token's bytes.
    const auto escape = static_cast<unsigned char>(FrameStart[0]);
    for (int i = 0; i < 4; ++i, Token >>= 8)
        if ((Token & 0xFF) == escape)
            return true;
    return false;
}

std::uint32_t TCtlRunner::Request()
{
    // Never 0 (no request yet), and no byte the frame would double: every request is the same
    // ten bytes long, so the processor's byte count after a run does not depend on the tokens.
    do
        ++FNextToken;
    while (FNextToken == 0 || TokenNeedsDoubling(FNextToken));
    FProcessor.RequestStatus(FNextToken);
    FExpect.Frames += 1;
    FExpect.StatusRequests += 1;
    return FNextToken;
}

// The token is matched in Received, which leaves the report in FAnswer. The answer is looked for
// before the failure, the lost port and the deadline, so one that arrived in the last poll still
// counts.
bool TCtlRunner::Await(std::uint32_t Token, std::chrono::milliseconds Wait, const char* Operation)
{
    FWantedToken = Token;
    FAnswer.reset();
    const Clock::time_point deadline = Clock::now() + Wait;
    for (;;) {
        FLink.Port().Poll();
        if (FAnswer) {
            FWantedToken = 0;
            return true;
        }
        if (Failed())
            return false; // Run names the failed write
        if (ComLost()) {
            FError = std::string(Operation) + ": the port went away while waiting for the processor's answer";
            return false;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            FError = std::string(Operation) + ": " + NoAnswer(Wait);
            return false;
        }
        if (!WaitUntil(std::min(deadline, now + DrainInterval))) {
            FError = SignalText() + " while " + Operation + " waited for the processor's answer";
            return false;
        }
    }
}

// Goes from silence, through reports with other tokens, to bytes that made no report, so the hint
// fits what was seen. The counts cover the whole run so far, not just this wait.
std::string TCtlRunner::NoAnswer(std::chrono::milliseconds Wait) const
{
    const std::string head = "no answer from the processor on " + FOptions.PortName + " in " + SecondsText(Wait);
    const TStatusReader::Counts& c = FReader.Totals();
    if (FBytesReceived == 0)
        return head + ": is it powered, is the design loaded, is TX wired?";
    if (c.reports > 0)
        return head + ": " + Plural(c.reports, "report", "reports") + " came, none answering this request";
    std::string what;
    if (c.badReports > 0)
        what += Plural(c.badReports, "bad report", "bad reports") + ", the last " + FReader.LastFault();
    if (c.broken > 0)
        what += (what.empty() ? "" : "; ") + Plural(c.broken, "broken frame", "broken frames");
    if (c.otherFrames > 0)
        what += (what.empty() ? "" : "; ") + Plural(c.otherFrames, "other frame", "other frames");
    if (what.empty())
        what = "no frame at all";
    return head + ": " + Plural(FBytesReceived, "byte", "bytes") + " came, none of them a status report (" + what +
           "): is it the processor's port, at 115200 baud?";
}

// An unset Print counts as success, so the text is dropped without an error.
bool TCtlRunner::Print(const std::string& Text)
{
    if (!FOptions.Print || FOptions.Print(Text))
        return true;
    FError = "cannot write standard output";
    return false;
}

bool TCtlRunner::TakeBaseline(std::chrono::milliseconds Wait)
{
    const std::uint32_t token = Request();
    if (Failed()) {
        FError = "verify: writing the status request to " + FOptions.PortName + " failed";
        return false;
    }
    if (!Await(token, Wait, "verify"))
        return false;
    // The byte mark and the fresh expectation come after the answer, so the baseline's own request
    // is left out of both. A verify's request is counted in both, since its report is made after
    // it.
    FBefore = FAnswer;
    FBytesAtBefore = ComBytesWritten();
    FExpect = TVerifyExpectation{};
    return true;
}

void TCtlRunner::Do(const TCtlStatus& Status)
{
    const std::uint32_t token = Request();
    if (Failed() || !Await(token, Status.Wait, "status"))
        return;
    TStatusReport last = *FAnswer;
    if (!Print(FOptions.Json ? StatusJson(last) : StatusText(last)) || !Status.Watch)
        return;

    // Every report from now on, until Ctrl-C; a request whenever none came for Wait (a
    // simulation's clock stands still while its line is idle).
    FWatching = true;
    FWatched.clear();
    const Clock::time_point start = Clock::now();
    Clock::time_point lastReport = start;
    for (;;) {
        if (!WaitUntil(Clock::now() + DrainInterval))
            break; // SIGINT ends the watch, the run goes on; the others stop it (FStop)
        if (ComLost()) {
            FError = "status: the port went away";
            break;
        }
        // Empties the queue in order, each report compared with the one printed before it. A
        // failed Print leaves only this inner loop; FError then ends the watch.
        while (!FWatched.empty()) {
            const TStatusReport r = FWatched.front();
            FWatched.pop_front();
            const double t = std::chrono::duration<double>(Clock::now() - start).count();
            char at[32];
            std::snprintf(at, sizeof at, "%.3f s: ", t);
            if (!Print(FOptions.Json ? StatusJson(r) : std::string(at) + StatusChanges(last, r) + "\n"))
                break;
            last = r;
            lastReport = Clock::now();
        }
        if (!FError.empty())
            break;
        // This request is not awaited: its report comes in through the watch like the others.
        // lastReport is moved on so that a silent processor is asked once per Wait and not on
        // every pass.
        if (Clock::now() - lastReport >= Status.Wait) {
            Request();
            lastReport = Clock::now();
            if (Failed())
                break;
        }
    }
    FWatching = false;
    FWatched.clear();
    if (FWatchDropped > 0)
        std::fprintf(stderr, "zuv-ctl: status: %llu reports came faster than they could be printed and were skipped\n",
                     static_cast<unsigned long long>(FWatchDropped));
}

void TCtlRunner::Do(const TCtlVerify& Verify)
{
    const std::uint32_t token = Request();
    if (Failed() || !Await(token, Verify.Wait, "verify"))
        return;
    // Taken after Request, so the bytes include this verify's own status request, as the
    // processor's counter does.
    FExpect.Bytes = ComBytesWritten() - FBytesAtBefore;
    const std::string differs = VerifyReport(FExpect, *FBefore, *FAnswer);
    if (!differs.empty()) {
        FError = "verify: " + differs;
        return;
    }
    std::string line = "verified: slot 0";
    for (const std::int32_t w : FAnswer->slot0)
        line += " " + std::to_string(w);
    if (const std::optional<TPanelSetting> s = FindPanelSetting(FAnswer->slot0))
        line += " (" + SettingText(*s) + ")";
    line += std::string(", mute ") + (FAnswer->Muted() ? "on" : "off") + ", " + Plural(FExpect.Bytes, "byte", "bytes") +
            " taken";
    // After a write or send the run cannot tell how many frames its bytes made, so the line then
    // claims only the byte count.
    if (FExpect.ContentKnown) {
        line += " in " + Plural(FExpect.Frames, "frame", "frames");
        if (FExpect.CodecStreams > 0)
            line += " and " + Plural(FExpect.CodecStreams, "codec stream", "codec streams");
        line += ", nothing malformed";
    }
    if (!Print(line + "\n"))
        return;
    // A later verify compares with this report.
    FBefore = FAnswer;
    // The next verify covers only what is sent from here on, so all three have to be renewed
    // together.
    FBytesAtBefore = ComBytesWritten();
    FExpect = TVerifyExpectation{};
}

} // namespace zuv
