#pragma once
// The receiving side in one piece: wire decoder, processor model and codec bus, fed with the
// bytes from the port (or from a capture file), reporting each decoded unit as one text line.
//
// Unit line format (`--log`, `decode`, and the window's list); one line per unit, in wire order:
//
//   frame <payload> => <effect>
//   codec <n> states => <writes>
//   malformed <kind>[ <XX>]
//
// <payload>  the unstuffed frame payload, address byte first, as upper-case two-digit hex bytes
//            separated by single spaces; beyond 32 bytes only the first 32 are shown, followed
//            by " ... (<length> bytes)".
// <effect>   one of
//              mute on | mute off
//              write <RRRR> x<count>: <word> <word> ...   (register in 4 hex digits, words in 8
//                  hex digits as numbers, at most 8 shown then " ..."), followed by
//                  "; reset" for a block write at register 0000,
//                  "; slot <s> = <B0> <B1> <B2> <A1> <A2>" (signed decimal) when a slot was
//                  committed, "; bad commit word" when register 2020 got another word
//              ignored: address <XX> | ignored: unknown command <XX> | ignored: bad layout
// <n>        the number of states in the codec stream unit (decimal)
// <writes>   each register write taken from the bus, "c<codec>.r<reg>=<value>" with reg in
//            decimal and the 9-bit value in 3 hex digits, separated by spaces; "no write" when
//            there is none; followed by "; <k> bad word(s)" when the select rose after a bit
//            count other than 16.
// <kind>     unpaired-1B, unknown-kind, cut-short, 1B-in-codec, stray-bytes, too-long,
//            bad-state; <XX> is the offending byte where there is one.
//
// Examples:
//   frame F1 02 00 01 => mute on
//   frame F1 00 20 20 00 05 00 00 => write 2020 x1: 00000500; slot 0 = 16777216 0 0 0 0
//   codec 582 states => c0.r15=000 c0.r0=117 c0.r1=117 ...
//   malformed unknown-kind 42

#include "emulator/core/codec_bus.h"
#include "emulator/core/processor_model.h"
#include "emulator/core/wire_decoder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zuv::emu {

class EmulatorSession : private WireDecoder::Listener {
public:
    // Told about every change as it is decoded; all calls come from inside Feed()/Finish().
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void OnUnitLine(const std::string& Line) { (void)Line; }
        virtual void OnSlot0(const Q24Coeffs& Coeffs) { (void)Coeffs; }
        virtual void OnMuted(bool Muted) { (void)Muted; }
        virtual void OnCodecWrite(const CodecBus::Write& W) { (void)W; }
    };

    // Obs may be null (nothing is reported); it must outlive the session.
    explicit EmulatorSession(Observer* Obs = nullptr);
    ~EmulatorSession() override;
    EmulatorSession(const EmulatorSession&) = delete;
    EmulatorSession& operator=(const EmulatorSession&) = delete;

    void Feed(ByteView Data);
    // End of input (end of a capture file): a unit still open is reported as cut short.
    void Finish();

    // Name/value pairs of every counter, in a fixed order (bytes, units, frames, ...).
    std::vector<std::pair<std::string, std::uint64_t>> Counters() const;

    const WireDecoder& Decoder() const { return FDecoder; }
    const ProcessorModel& Processor() const { return FProcessor; }
    const CodecBus& Bus() const { return FBus; }

private:
    void OnFrame(ByteView Payload) override;
    void OnCodecStream(ByteView States) override;
    void OnMalformed(Malformed Kind, int Detail) override;

    Observer* FObs;
    WireDecoder FDecoder;
    ProcessorModel FProcessor;
    CodecBus FBus;
};

} // namespace zuv::emu
