#pragma once
// The unit lines of `zuv-emulator --log` (format in emulator/core/unit_line.h), told
// from what the RTL did. The bytes the serial line has delivered to the processor are cut into
// units by the emulator's wire decoder, which gives each line its unit and payload; what the
// line says the unit did is read from the processor: its counters (which kind of unit or fault
// it counted, which command it took or ignored), its mute flag and slot-0 coefficients (or its
// staging registers for the other slots), and the codec writes decoded from its control lines.
// So `zuv-rtl-sim --log` and `zuv-emulator --log` print the same lines exactly when both did
// the same; where the RTL did something else the line shows what the RTL did.
//
// The processor drives each codec state as it arrives, as the emulator's codec bus does, so the
// states of a codec stream that breaks off reach the lines; the writes they make are shown on
// that malformed line, as in the emulator's.

#include "emulator/core/codec_bus.h"
#include "emulator/core/wire_decoder.h"
#include "rtl/sim/rtl_harness.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace zuv::rtl {

class RtlUnitLog : private emu::WireDecoder::Listener {
public:
    // Reads Rtl's debug port and codec writes (it takes the harness's codec-write handler).
    // Each line goes to Out.
    RtlUnitLog(RtlHarness& Rtl, std::function<void(const std::string&)> Out);
    ~RtlUnitLog() override;
    RtlUnitLog(const RtlUnitLog&) = delete;
    RtlUnitLog& operator=(const RtlUnitLog&) = delete;

    // Bytes the processor has received and had time to act on (RtlHarness::kSettleClocks after
    // each one's stop bit), in order.
    void Delivered(ByteView Bytes);
    // The end of the session: a unit still open is logged as cut short, as zuv-emulator decode
    // logs the end of a capture (the processor itself never learns that the line has ended).
    void Finish();

private:
    struct Snapshot {
        std::array<std::uint32_t, emu::kMalformedKinds> malformed{};
        std::uint32_t blockWrites = 0, resets = 0, commits = 0, muteCommands = 0;
        std::uint32_t otherAddress = 0, unknownCommand = 0, badLength = 0, statusRequests = 0;
        std::uint32_t badCodecWords = 0;
    };
    Snapshot Take();
    void OnFrame(ByteView Payload) override;
    void OnCodecState(unsigned) override {}
    void OnCodecStream(std::size_t States) override;
    void OnMalformed(emu::Malformed Kind, int Detail) override;
    std::string TakeWrites();

    RtlHarness& FRtl;
    std::function<void(const std::string&)> FOut;
    emu::WireDecoder FUnits;
    Snapshot FLast;
    std::string FWrites; // codec writes since the last line
    bool FFinishing = false;
};

} // namespace zuv::rtl
