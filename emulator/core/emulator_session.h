#pragma once
// The receiving side in one piece: wire decoder, processor model and codec bus, fed with the
// bytes from the port (or from a capture file), reporting each decoded unit as one text line.
//
// Each unit is reported as one line in the format of emulator/core/unit_line.h. The codec bus
// follows each state as it arrives: the writes of a codec stream that breaks off are reported on
// the malformed line that ends it.

#include "emulator/core/codec_bus.h"
#include "emulator/core/processor_model.h"
#include "emulator/core/unit_line.h"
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
        // The coefficients the filter runs, each time a load commits them.
        virtual void OnRunningSlot(const Q24Coeffs& Coeffs) { (void)Coeffs; }
        virtual void OnMuted(bool Muted) { (void)Muted; }
        virtual void OnCodecWrite(const CodecBus::Write& W) { (void)W; }
        // A status request was taken (its token is the processor's StatusToken()).
        virtual void OnStatusRequest() {}
    };

    // Obs may be null (nothing is reported); it must outlive the session.
    explicit EmulatorSession(Observer* Obs = nullptr);
    ~EmulatorSession() override;
    EmulatorSession(const EmulatorSession&) = delete;
    EmulatorSession& operator=(const EmulatorSession&) = delete;

    void Feed(ByteView Data);
    // End of input (the end of a capture file or of a live session): a unit still open is
    // reported as cut short.
    void Finish();

    // Name/value pairs of every counter, in a fixed order (bytes, units, frames, ...).
    std::vector<std::pair<std::string, std::uint64_t>> Counters() const;

    const WireDecoder& Decoder() const { return FDecoder; }
    const ProcessorModel& Processor() const { return FProcessor; }
    const CodecBus& Bus() const { return FBus; }

private:
    void OnFrame(ByteView Payload) override;
    void OnCodecState(unsigned State) override;
    void OnCodecStream(std::size_t States) override;
    void OnMalformed(Malformed Kind, int Detail) override;

    Observer* FObs;
    WireDecoder FDecoder;
    ProcessorModel FProcessor;
    CodecBus FBus;
    std::string FWrites;             // codec writes since the last line, as the line shows them
    std::uint64_t FBadWordsSeen = 0; // the bus's bad-word count at the last line
};

} // namespace zuv::emu
