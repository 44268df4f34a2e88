#pragma once
// Everything the processor holds that the panel's bytes can change, in one comparable value:
// its registers, mute, the running slot's coefficients, the decoder's and processor's counters
// and the codec register files. Taken either from the emulator's model (the reference) or from
// the RTL through its debug port and the codec bus decoded from its control lines. Counters
// are compared in 32 bits, the width the RTL keeps.

#include "emulator/core/codec_bus.h"
#include "emulator/core/processor_model.h"
#include "emulator/core/wire_decoder.h"
#include "rtl/sim/rtl_harness.h"

#include <array>
#include <cstdint>
#include <string>

namespace zuv::test {

struct TProcessorState {
    std::array<std::uint32_t, 5> resetRegisters{}; // 0000..0004
    std::array<std::uint32_t, 5> coeffRegisters{}; // 2000..2004
    std::uint32_t commitRegister = 0;              // 2020
    std::array<std::int32_t, 5> running{};         // the running slot's B0, B1, B2, A1, A2
    bool muted = false;
    std::array<std::uint32_t, emu::kMalformedKinds> malformed{};
    std::uint32_t bytes = 0, unitsOpened = 0, frames = 0, codecStreams = 0;
    // blockWrites, wordsWritten, resets, commits, muteCommands, otherAddress, unknownCommand,
    // badLength
    std::array<std::uint32_t, 8> processor{};
    std::array<std::array<int, emu::CodecBus::kRegisters>, emu::CodecBus::kCodecs> codecs{};
    std::uint32_t codecWrites = 0, badCodecWords = 0;
};

// The reference: the emulator's decoder counts, processor model and codec bus.
TProcessorState StateOf(const emu::WireDecoder::Counts& Decoder, const emu::ProcessorModel& Processor,
                        const emu::CodecBus& Codecs);
// The RTL as it stands (debug port read with the clock stopped).
TProcessorState StateOf(rtl::RtlHarness& Rtl);

// One line per field that differs, "name: want X, got Y"; empty when the two are equal.
std::string Differences(const TProcessorState& Want, const TProcessorState& Got);

} // namespace zuv::test
