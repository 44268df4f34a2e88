#include "emulator/core/emulator_session.h"

#include <cstdio>

namespace zuv::emu {

namespace {

constexpr std::size_t kShownPayloadBytes = 32;
constexpr std::size_t kShownWords = 8;

std::string HexByte(unsigned v)
{
    char b[4];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

std::string HexPayload(ByteView p)
{
    std::string s;
    const std::size_t shown = std::min(p.size(), kShownPayloadBytes);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i)
            s += ' ';
        s += HexByte(ByteAt(p, i));
    }
    if (p.size() > shown)
        s += " ... (" + std::to_string(p.size()) + " bytes)";
    return s;
}

std::string Effect(const ProcessorModel::Result& r)
{
    using O = ProcessorModel::Outcome;
    char b[32];
    switch (r.outcome) {
    case O::Mute:
        return r.muted ? "mute on" : "mute off";
    case O::OtherAddress:
        return "ignored: address " + HexByte(r.address);
    case O::UnknownCommand:
        return "ignored: unknown command " + HexByte(r.command);
    case O::BadLength:
    case O::Empty:
        return "ignored: bad layout";
    case O::BlockWrite:
        break;
    }
    std::snprintf(b, sizeof b, "write %04X x%zu:", static_cast<unsigned>(r.start), r.words.size());
    std::string s = b;
    for (std::size_t i = 0; i < r.words.size() && i < kShownWords; ++i) {
        std::snprintf(b, sizeof b, " %08X", static_cast<unsigned>(r.words[i]));
        s += b;
    }
    if (r.words.size() > kShownWords)
        s += " ...";
    if (r.reset)
        s += "; reset";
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
    const bool wasMuted = FProcessor.Muted();
    const ProcessorModel::Result r = FProcessor.ApplyFrame(Payload);
    if (!FObs)
        return;
    std::string line = "frame " + HexPayload(Payload) + " => " + Effect(r);
    if (r.committedSlot) {
        line += "; slot " + std::to_string(*r.committedSlot) + " =";
        const Q24Coeffs& c = FProcessor.Slot(*r.committedSlot);
        for (const std::int32_t v : {c.B0, c.B1, c.B2, c.A1, c.A2})
            line += ' ' + std::to_string(v);
    }
    if (r.badCommitWord)
        line += "; bad commit word";
    FObs->OnUnitLine(line);
    if (r.committedSlot && *r.committedSlot == 0)
        FObs->OnSlot0(FProcessor.Slot(0));
    if (r.outcome == ProcessorModel::Outcome::Mute && FProcessor.Muted() != wasMuted)
        FObs->OnMuted(FProcessor.Muted());
}

void EmulatorSession::OnCodecStream(ByteView States)
{
    const std::uint64_t badBefore = FBus.Totals().badWords;
    std::string writes;
    FBus.Drive(States, [&](const CodecBus::Write& w) {
        char b[32];
        std::snprintf(b, sizeof b, "%sc%d.r%d=%03X", writes.empty() ? "" : " ", w.codec, w.reg, static_cast<unsigned>(w.value));
        writes += b;
        if (FObs)
            FObs->OnCodecWrite(w);
    });
    if (!FObs)
        return;
    std::string line = "codec " + std::to_string(States.size()) + " states => " + (writes.empty() ? "no write" : writes);
    const std::uint64_t bad = FBus.Totals().badWords - badBefore;
    if (bad)
        line += "; " + std::to_string(bad) + (bad == 1 ? " bad word" : " bad words");
    FObs->OnUnitLine(line);
}

void EmulatorSession::OnMalformed(Malformed Kind, int Detail)
{
    if (!FObs)
        return;
    std::string line = "malformed " + std::string(MalformedName(Kind));
    if (Detail >= 0)
        line += ' ' + HexByte(static_cast<unsigned>(Detail));
    FObs->OnUnitLine(line);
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
    for (std::size_t k = 0; k < kMalformedKinds; ++k)
        out.emplace_back(std::string(MalformedName(static_cast<Malformed>(k))), d.malformed[k]);
    out.emplace_back("other address", p.otherAddress);
    out.emplace_back("unknown command", p.unknownCommand);
    out.emplace_back("bad layout", p.badLength);
    out.emplace_back("bad codec word", b.badWords);
    return out;
}

} // namespace zuv::emu
