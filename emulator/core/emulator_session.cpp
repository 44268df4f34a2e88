/*
 * Turns received bytes into processor and codec state and into text lines for an observer. Feed
 * and Finish drive the decoder, which calls back into the private On... methods: whole frames go
 * to the processor model, codec states to the bus. Codec writes gather in FWrites until the end of
 * a stream or a malformed unit puts them on a line. Without an observer the state and the counters
 * still advance.
 */
#include "emulator/core/emulator_session.h"

namespace zuv::emu {

namespace {

// Runs after the frame was applied, so it describes the result and changes nothing. Only a block
// write leaves the switch, because its text may need the reset note appended.
std::string Effect(const ProcessorModel::Result& r)
{
    using O = ProcessorModel::Outcome;
    switch (r.outcome) {
    case O::Mute:
        return unit_line::MuteEffect(r.muted);
    case O::StatusRequest:
        return unit_line::StatusRequested(r.token);
    case O::OtherAddress:
        return unit_line::IgnoredAddress(r.address);
    case O::UnknownCommand:
        return unit_line::IgnoredCommand(r.command);
    case O::BadLength:
    case O::Empty:
        return unit_line::IgnoredLayout();
    case O::BlockWrite:
        break;
    }
    std::string s = unit_line::BlockWrite(r.start, r.words);
    if (r.reset)
        s += unit_line::kResetNote;
    return s;
}

} // namespace

EmulatorSession::EmulatorSession(Observer* Obs) : FObs(Obs), FDecoder(*this) {}

EmulatorSession::~EmulatorSession() = default;

void EmulatorSession::Feed(ByteView Data)
{
    FDecoder.Feed(Data);
}

void EmulatorSession::Finish()
{
    FDecoder.Finish();
}

void EmulatorSession::OnFrame(ByteView Payload)
{
    // Taken before the frame is applied: a mute command repeating the current state still gets its
    // line, but no OnMuted call.
    const bool wasMuted = FProcessor.Muted();
    const ProcessorModel::Result r = FProcessor.ApplyFrame(Payload);
    if (!FObs)
        return;
    std::string line = unit_line::Frame(Payload, Effect(r));
    if (r.committedSlot)
        line += unit_line::SlotCommitted(*r.committedSlot, FProcessor.Slot(*r.committedSlot));
    if (r.badCommitWord)
        line += unit_line::kBadCommitNote;
    FObs->OnUnitLine(line);
    // A commit to another slot shows only in the line, since the coefficients being run have not
    // changed.
    if (r.committedSlot && *r.committedSlot == FProcessor.SlotLayout().running)
        FObs->OnRunningSlot(FProcessor.Running());
    if (r.outcome == ProcessorModel::Outcome::Mute && FProcessor.Muted() != wasMuted)
        FObs->OnMuted(FProcessor.Muted());
    if (r.outcome == ProcessorModel::Outcome::StatusRequest)
        FObs->OnStatusRequest();
}

void EmulatorSession::OnCodecState(unsigned State)
{
    FBus.Step(State, [&](const CodecBus::Write& w) {
        unit_line::AppendCodecWrite(FWrites, w);
        if (FObs)
            FObs->OnCodecWrite(w);
    });
}

void EmulatorSession::OnCodecStream(std::size_t States)
{
    // The bus only keeps a running total, so the line gets the difference: 5 seen before and 7 now
    // gives 2 bad words.
    const std::uint64_t bad = FBus.Totals().badWords - FBadWordsSeen;
    FBadWordsSeen = FBus.Totals().badWords;
    std::string writes;
    // The swap leaves FWrites empty even with no observer, so these writes cannot turn up again on
    // the next line.
    writes.swap(FWrites);
    if (FObs)
        FObs->OnUnitLine(unit_line::Codec(States, writes, bad));
}

void EmulatorSession::OnMalformed(Malformed Kind, int Detail)
{
    // What the states before the break did to the codecs goes on the line that ends them.
    const std::uint64_t bad = FBus.Totals().badWords - FBadWordsSeen;
    FBadWordsSeen = FBus.Totals().badWords;
    std::string writes;
    writes.swap(FWrites);
    if (FObs)
        FObs->OnUnitLine(unit_line::MalformedUnit(Kind, Detail, writes, bad));
}

std::vector<std::pair<std::string, std::uint64_t>> EmulatorSession::Counters() const
{
    const WireDecoder::Counts& d = FDecoder.Totals();
    const ProcessorModel::Counts& p = FProcessor.Totals();
    const CodecBus::Counts& b = FBus.Totals();
    std::vector<std::pair<std::string, std::uint64_t>> out = {
        {"bytes", d.bytes},
        {"units", d.frames + d.codecStreams},
        {"frames", d.frames},
        {"codec streams", d.codecStreams},
        {"codec writes", b.writes},
        {"filter loads", p.commits},
        {"resets", p.resets},
    };
    // Every kind gets an entry, also at zero, so the list keeps the same length and order.
    for (std::size_t k = 0; k < kMalformedKinds; ++k)
        out.emplace_back(std::string(MalformedName(static_cast<Malformed>(k))), d.malformed[k]);
    out.emplace_back("other address", p.otherAddress);
    // Bad commit words are included here, and empty frames in the bad layout count below.
    out.emplace_back("unknown command", p.unknownCommand);
    out.emplace_back("bad layout", p.badLength);
    out.emplace_back("bad codec word", b.badWords);
    return out;
}

} // namespace zuv::emu
