/*
 * Turns the units the wire decoder finds into text lines by comparing snapshots of the processor's
 * counters. Delivered feeds the decoder, which calls back OnFrame, OnCodecStream or OnMalformed;
 * each takes a new snapshot, sets it against FLast, which it replaces, and hands its text to FOut.
 * Codec writes gather in FWrites meanwhile, and the codec and malformed handlers empty it, while
 * OnFrame leaves it alone. A handler that did not move FLast on would make the next line tell old
 * events again.
 */
#include "rtl/sim/rtl_unit_log.h"

#include "emulator/core/processor_model.h"
#include "emulator/core/unit_line.h"
#include "rtl/sim/debug_map.h"

#include <vector>

namespace zuv::rtl {

RtlUnitLog::RtlUnitLog(RtlHarness& Rtl, std::function<void(const std::string&)> Out)
    : FRtl(Rtl), FOut(std::move(Out)), FUnits(*this)
{
    // The baseline: whatever the processor counted before the log was attached is not put down to
    // the first unit.
    FLast = Take();
    FRtl.OnCodecWrite([this](const emu::CodecBus::Write& w) {
        emu::unit_line::AppendCodecWrite(FWrites, w);
    });
}

RtlUnitLog::~RtlUnitLog()
{
    // The handler holds this object's address, so it must be gone from the harness before the
    // members are.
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
    s.statusRequests = FRtl.Debug(dbg::kStatusRequests);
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
    // The swap leaves FWrites empty, so a write is told once.
    w.swap(FWrites);
    return w;
}

void RtlUnitLog::OnFrame(ByteView Payload)
{
    const Snapshot was = FLast;
    const Snapshot now = Take();
    FLast = now;
    namespace line = emu::unit_line;
    std::string effect;
    // The first counter that moved decides the effect. Block writes come before unknown commands
    // because a frame can raise both; the second is then a note on the write, not an ignored
    // command.
    if (now.muteCommands != was.muteCommands) {
        effect = line::MuteEffect(FRtl.Debug(dbg::kMute) & 1);
    } else if (now.statusRequests != was.statusRequests) {
        effect = line::StatusRequested(FRtl.Debug(dbg::kStatusToken));
    } else if (now.otherAddress != was.otherAddress) {
        effect = line::IgnoredAddress(Payload.empty() ? 0 : ByteAt(Payload, 0));
    } else if (now.blockWrites != was.blockWrites && Payload.size() >= emu::ProcessorModel::kBlockHeader) {
        const auto start = static_cast<std::uint16_t>(ByteAt(Payload, 2) << 8 | ByteAt(Payload, 3));
        using P = emu::ProcessorModel;
        // The division rounds down, so bytes short of a whole word at the end are left out.
        std::vector<std::uint32_t> words((Payload.size() - P::kBlockHeader) / P::kWordBytes);
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = P::WordAt(Payload, P::kBlockHeader + i * P::kWordBytes);
        effect = line::BlockWrite(start, words);
        if (now.resets != was.resets)
            effect += line::kResetNote;
        if (now.commits != was.commits) {
            // The slot is the low byte of the word the frame put into 2020; the running slot's
            // words are on the debug port, any other's are taken from 2000-2004.
            const unsigned slot = FRtl.Debug(dbg::kCommitRegister) & 0xFF;
            // For example, a commit register of 0x0103 means slot 3, and a layout word of
            // 0x00030000 says slot 3 is running, so the coefficients are read from kRunningSlot.
            const unsigned running = (FRtl.Debug(dbg::kSlotLayout) >> 16) & 0xFF;
            const std::uint8_t from = slot == running ? dbg::kRunningSlot : dbg::kCoeffRegisters;
            const auto coeff = [&](std::uint8_t k) {
                return static_cast<std::int32_t>(FRtl.Debug(static_cast<std::uint8_t>(from + k)));
            };
            effect += line::SlotCommitted(slot, emu::Q24Coeffs{coeff(0), coeff(1), coeff(2), coeff(3), coeff(4)});
        }
        if (now.unknownCommand != was.unknownCommand)
            effect += line::kBadCommitNote;
    } else if (now.unknownCommand != was.unknownCommand) {
        effect = line::IgnoredCommand(Payload.size() > 1 ? ByteAt(Payload, 1) : 0);
    } else if (now.badLength != was.badLength) {
        effect = line::IgnoredLayout();
    } else {
        effect = "no effect in the processor";
    }
    FOut(line::Frame(Payload, effect));
}

void RtlUnitLog::OnCodecStream(std::size_t States)
{
    const Snapshot was = FLast;
    FLast = Take();
    const std::string writes = TakeWrites();
    FOut(emu::unit_line::Codec(States, writes, FLast.badCodecWords - was.badCodecWords));
}

void RtlUnitLog::OnMalformed(emu::Malformed Kind, int Detail)
{
    const Snapshot was = FLast;
    FLast = Take();
    std::string writes = TakeWrites();
    std::uint32_t badWords = FLast.badCodecWords - was.badCodecWords;
    // The end of the session moves no counter in the processor, so the decoder's own kind and
    // detail are printed without comparing.
    if (FFinishing) {
        FOut(emu::unit_line::MalformedUnit(Kind, Detail, writes, badWords));
        return;
    }
    for (std::size_t k = 0; k < emu::kMalformedKinds; ++k) {
        if (FLast.malformed[k] == was.malformed[k])
            continue;
        const auto kind = static_cast<emu::Malformed>(k);
        // Detail belongs to the kind the decoder found; a different kind counted by the processor
        // gets -1.
        FOut(emu::unit_line::MalformedUnit(kind, kind == Kind ? Detail : -1, writes, badWords));
        // With several kinds counted at once, the first line alone carries the writes and bad
        // words.
        writes.clear();
        badWords = 0;
    }
}

void RtlUnitLog::Finish()
{
    // OnMalformed reads this flag while the decoder closes its open unit.
    FFinishing = true;
    FUnits.Finish();
    FFinishing = false;
}

} // namespace zuv::rtl
