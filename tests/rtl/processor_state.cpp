/*
 * Gathers two snapshots of the same fields, one from the emulator's objects and one from the RTL
 * harness, and lists where they disagree. Both StateOf overloads fill the command and decoder
 * fields from their own source, then pass the value through WithCodecs, which adds the codec part
 * the same way for either side. Differences walks two finished snapshots and appends to one string
 * through Compare and CompareAll. The arrays carry no labels, so both overloads and the names in
 * Differences must agree on the order of elements.
 */
#include "tests/rtl/processor_state.h"

#include "rtl/sim/debug_map.h"

#include <cstdio>

namespace zuv::test {

namespace {

namespace dbg = rtl::dbg;

// Keeps the count modulo 2^32, so a wide count of 0x100000003 becomes 3, what a 32-bit counter
// shows after wrapping.
std::uint32_t Low32(std::uint64_t V)
{
    return static_cast<std::uint32_t>(V);
}

// Equal values add nothing, which is what keeps the result empty for equal states. Numbers print
// in decimal, so a register holding 0x500 reads 1280, and a bool prints as 0 or 1.
template <typename T>
void Compare(std::string& Out, const std::string& Name, const T& Want, const T& Got)
{
    if (Want == Got)
        return;
    Out += Name + ": want " + std::to_string(Want) + ", got " + std::to_string(Got) + "\n";
}

// Both arrays share T and N, so a length mismatch fails to compile; the index joins the name, as
// in "running slot[3]".
template <typename T, std::size_t N>
void CompareAll(std::string& Out, const std::string& Name, const std::array<T, N>& Want, const std::array<T, N>& Got)
{
    for (std::size_t i = 0; i < N; ++i)
        Compare(Out, Name + "[" + std::to_string(i) + "]", Want[i], Got[i]);
}

// The codec part (register files and counts) of S taken from Codecs.
TProcessorState WithCodecs(TProcessorState s, const emu::CodecBus& Codecs)
{
    for (int c = 0; c < emu::CodecBus::kCodecs; ++c)
        for (int r = 0; r < emu::CodecBus::kRegisters; ++r)
            s.codecs[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] = Codecs.Register(c, r);
    s.codecWrites = Low32(Codecs.Totals().writes);
    s.badCodecWords = Low32(Codecs.Totals().badWords);
    return s;
}

} // namespace

TProcessorState StateOf(const emu::WireDecoder::Counts& d, const emu::ProcessorModel& p, const emu::CodecBus& Codecs)
{
    TProcessorState s;
    for (std::uint16_t i = 0; i < 5; ++i) {
        s.resetRegisters[i] = p.Register(static_cast<std::uint16_t>(emu::ProcessorModel::kResetBase + i));
        s.coeffRegisters[i] = p.Register(static_cast<std::uint16_t>(emu::ProcessorModel::kCoeffBase + i));
    }
    s.commitRegister = p.Register(emu::ProcessorModel::kCommitRegister);
    const emu::Q24Coeffs& c = p.Running();
    // Same order as the debug addresses from kRunningSlot upward, which the other overload reads
    // by index.
    s.running = {c.B0, c.B1, c.B2, c.A1, c.A2};
    s.muted = p.Muted();
    for (std::size_t k = 0; k < emu::kMalformedKinds; ++k)
        s.malformed[k] = Low32(d.malformed[k]);
    s.bytes = Low32(d.bytes);
    s.unitsOpened = Low32(d.unitsOpened);
    s.frames = Low32(d.frames);
    s.codecStreams = Low32(d.codecStreams);
    const emu::ProcessorModel::Counts& n = p.Totals();
    // The order here must match both the debug addresses from kBlockWrites upward and
    // kProcessorNames; a swap would report false differences or put them under the wrong name.
    s.processor = {Low32(n.blockWrites), Low32(n.wordsWritten), Low32(n.resets), Low32(n.commits),
                   Low32(n.muteCommands), Low32(n.otherAddress), Low32(n.unknownCommand), Low32(n.badLength)};
    return WithCodecs(s, Codecs);
}

TProcessorState StateOf(rtl::RtlHarness& Rtl)
{
    TProcessorState s;
    for (std::uint8_t i = 0; i < 5; ++i) {
        s.resetRegisters[i] = Rtl.Debug(static_cast<std::uint8_t>(dbg::kResetRegisters + i));
        s.coeffRegisters[i] = Rtl.Debug(static_cast<std::uint8_t>(dbg::kCoeffRegisters + i));
        // The debug word is read as a signed coefficient, so 0xFFFFFFFF becomes -1 and compares
        // directly with the emulator's value.
        s.running[i] = static_cast<std::int32_t>(Rtl.Debug(static_cast<std::uint8_t>(dbg::kRunningSlot + i)));
    }
    s.commitRegister = Rtl.Debug(dbg::kCommitRegister);
    // Bit 0 alone decides; higher bits of the word are ignored.
    s.muted = (Rtl.Debug(dbg::kMute) & 1) != 0;
    for (std::size_t k = 0; k < emu::kMalformedKinds; ++k)
        s.malformed[k] = Rtl.Debug(static_cast<std::uint8_t>(dbg::kMalformed + k));
    s.bytes = Rtl.Debug(dbg::kBytesFed);
    s.unitsOpened = Rtl.Debug(dbg::kUnitsOpened);
    s.frames = Rtl.Debug(dbg::kFrames);
    s.codecStreams = Rtl.Debug(dbg::kCodecStreams);
    for (std::uint8_t i = 0; i < 8; ++i)
        s.processor[i] = Rtl.Debug(static_cast<std::uint8_t>(dbg::kBlockWrites + i));
    return WithCodecs(s, Rtl.Codecs());
}

std::string Differences(const TProcessorState& w, const TProcessorState& g)
{
    // Indexed in step with the processor array, so a new counter needs its name at the same
    // position.
    static const std::array<std::string, 8> kProcessorNames{
        "blockWrites", "wordsWritten", "resets", "commits", "muteCommands", "otherAddress", "unknownCommand", "badLength"};
    std::string out;
    CompareAll(out, "register 000x", w.resetRegisters, g.resetRegisters);
    CompareAll(out, "register 200x", w.coeffRegisters, g.coeffRegisters);
    Compare(out, "register 2020", w.commitRegister, g.commitRegister);
    CompareAll(out, "running slot", w.running, g.running);
    Compare(out, "muted", w.muted, g.muted);
    // The array index doubles as the enumerator's value, which gives each count its own name
    // instead of a number.
    for (std::size_t k = 0; k < emu::kMalformedKinds; ++k)
        Compare(out, "malformed " + std::string(emu::MalformedName(static_cast<emu::Malformed>(k))), w.malformed[k],
                g.malformed[k]);
    Compare(out, "bytes fed", w.bytes, g.bytes);
    Compare(out, "units opened", w.unitsOpened, g.unitsOpened);
    Compare(out, "frames", w.frames, g.frames);
    Compare(out, "codec streams", w.codecStreams, g.codecStreams);
    for (std::size_t i = 0; i < 8; ++i)
        Compare(out, kProcessorNames[i], w.processor[i], g.processor[i]);
    for (std::size_t c = 0; c < w.codecs.size(); ++c)
        CompareAll(out, "codec " + std::to_string(c) + " register", w.codecs[c], g.codecs[c]);
    Compare(out, "codec writes", w.codecWrites, g.codecWrites);
    Compare(out, "bad codec words", w.badCodecWords, g.badCodecWords);
    return out;
}

} // namespace zuv::test
