#include "rtl/sim/rtl_unit_log.h"

#include "rtl/sim/debug_map.h"

#include <cstdio>

namespace zuv::rtl {

namespace {

constexpr std::size_t kShownPayloadBytes = 32;
constexpr std::size_t kShownWords = 8;
constexpr std::size_t kBlockHeader = 4;
constexpr std::size_t kWordBytes = 4;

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

std::uint32_t WordAt(ByteView s, std::size_t i)
{
    return static_cast<std::uint32_t>(ByteAt(s, i)) | static_cast<std::uint32_t>(ByteAt(s, i + 1)) << 8 |
           static_cast<std::uint32_t>(ByteAt(s, i + 2)) << 16 | static_cast<std::uint32_t>(ByteAt(s, i + 3)) << 24;
}

} // namespace

RtlUnitLog::RtlUnitLog(RtlHarness& Rtl, std::function<void(const std::string&)> Out)
    : FRtl(Rtl), FOut(std::move(Out)), FUnits(*this)
{
    FLast = Take();
    FRtl.OnCodecWrite([this](const emu::CodecBus::Write& w) {
        char b[32];
        std::snprintf(b, sizeof b, "%sc%d.r%d=%03X", FWrites.empty() ? "" : " ", w.codec, w.reg, static_cast<unsigned>(w.value));
        FWrites += b;
    });
}

RtlUnitLog::~RtlUnitLog()
{
    FRtl.OnCodecWrite({});
}

RtlUnitLog::Snapshot RtlUnitLog::Take()
{
    Snapshot s;
    for (std::size_t k = 0; k < emu::kMalformedKinds; ++k)
        s.malformed[k] = FRtl.Debug(static_cast<std::uint8_t>(dbg::kMalformed + k));
    s.blockWrites = FRtl.Debug(dbg::kBlockWrites);
    s.resets = FRtl.Debug(dbg::kResets);
    s.commits = FRtl.Debug(dbg::kCommits);
    s.muteCommands = FRtl.Debug(dbg::kMuteCommands);
    s.otherAddress = FRtl.Debug(dbg::kOtherAddress);
    s.unknownCommand = FRtl.Debug(dbg::kUnknownCommand);
    s.badLength = FRtl.Debug(dbg::kBadLength);
    s.badCodecWords = static_cast<std::uint32_t>(FRtl.Codecs().Totals().badWords);
    return s;
}

void RtlUnitLog::Delivered(ByteView Bytes)
{
    // One byte at a time: each line is told from the processor as it stands after that byte.
    for (std::size_t i = 0; i < Bytes.size(); ++i)
        FUnits.Feed(Bytes.substr(i, 1));
}

std::string RtlUnitLog::TakeWrites()
{
    std::string w;
    w.swap(FWrites);
    return w;
}

void RtlUnitLog::OnFrame(ByteView Payload)
{
    const Snapshot was = FLast;
    const Snapshot now = Take();
    FLast = now;
    std::string effect;
    if (now.muteCommands != was.muteCommands) {
        effect = (FRtl.Debug(dbg::kMute) & 1) ? "mute on" : "mute off";
    } else if (now.otherAddress != was.otherAddress) {
        effect = "ignored: address " + HexByte(Payload.empty() ? 0 : ByteAt(Payload, 0));
    } else if (now.blockWrites != was.blockWrites && Payload.size() >= kBlockHeader) {
        const unsigned start = ByteAt(Payload, 2) << 8 | ByteAt(Payload, 3);
        const std::size_t count = (Payload.size() - kBlockHeader) / kWordBytes;
        char b[48];
        std::snprintf(b, sizeof b, "write %04X x%zu:", start, count);
        effect = b;
        for (std::size_t i = 0; i < count && i < kShownWords; ++i) {
            std::snprintf(b, sizeof b, " %08X", static_cast<unsigned>(WordAt(Payload, kBlockHeader + i * kWordBytes)));
            effect += b;
        }
        if (count > kShownWords)
            effect += " ...";
        if (now.resets != was.resets)
            effect += "; reset";
        if (now.commits != was.commits) {
            // The slot is the low byte of the word the frame put into 2020.
            const unsigned slot = FRtl.Debug(dbg::kCommitRegister) & 0xFF;
            const std::uint8_t from = slot == 0 ? dbg::kSlot0 : dbg::kCoeffRegisters;
            effect += "; slot " + std::to_string(slot) + " =";
            for (std::uint8_t k = 0; k < 5; ++k)
                effect += ' ' + std::to_string(static_cast<std::int32_t>(FRtl.Debug(static_cast<std::uint8_t>(from + k))));
        }
        if (now.unknownCommand != was.unknownCommand)
            effect += "; bad commit word";
    } else if (now.unknownCommand != was.unknownCommand) {
        effect = "ignored: unknown command " + HexByte(Payload.size() > 1 ? ByteAt(Payload, 1) : 0);
    } else if (now.badLength != was.badLength) {
        effect = "ignored: bad layout";
    } else {
        effect = "no effect in the processor";
    }
    FOut("frame " + HexPayload(Payload) + " => " + effect);
}

void RtlUnitLog::OnCodecStream(ByteView States)
{
    const Snapshot was = FLast;
    FLast = Take();
    const std::string writes = TakeWrites();
    std::string line = "codec " + std::to_string(States.size()) + " states => " + (writes.empty() ? "no write" : writes);
    const std::uint32_t bad = FLast.badCodecWords - was.badCodecWords;
    if (bad)
        line += "; " + std::to_string(bad) + (bad == 1 ? " bad word" : " bad words");
    FOut(line);
}

void RtlUnitLog::OnMalformed(emu::Malformed Kind, int Detail)
{
    const Snapshot was = FLast;
    FLast = Take();
    const std::string writes = TakeWrites();
    for (std::size_t k = 0; k < emu::kMalformedKinds; ++k) {
        if (FLast.malformed[k] == was.malformed[k])
            continue;
        const auto kind = static_cast<emu::Malformed>(k);
        std::string line = "malformed " + std::string(emu::MalformedName(kind));
        if (kind == Kind && Detail >= 0)
            line += ' ' + HexByte(static_cast<unsigned>(Detail));
        if (!writes.empty())
            line += " => " + writes;
        FOut(line);
    }
}

} // namespace zuv::rtl
