#pragma once
// The Verilated processor (zuv_core) with everything at its pins: the clock, the serial line
// from the PC (UartSender) and back to it (UartReceiver, decoding the uart_tx pin), the two
// codecs and the debug port. The codecs' control bus is
// decoded by the emulator's CodecBus from codec_ctl at every codec_step; each word it latches
// goes into that codec's CodecDevice, whose registers say whether it makes the audio clocks
// (codec 0 after the panel's set-up), in which word length its data run and whether they run at
// all. Codec 0's ADC drives i2s_sdin and codec 1's DAC takes i2s_sdout (I2sFarEnd, set up from
// the two devices). The clock lines carry what drives them: the design (in its clock-master
// build), a master codec, else their pull-ups (high); clocks at which two drive them at once
// are counted. The codecs' master clock is the design's clock.
//
// One Run(n) is n clocks: clk low, then high; the far ends see the pins after each rising edge
// and set their inputs for the next one. The debug word is read between clocks. With a VCD
// file every edge is dumped (in picoseconds of the 12.288 MHz clock).

// Every process of the core acts on the rising edge of clk, so a clock is one rising edge
// through the functions Verilator generated for it (posedge_step.cmake); eval() on both
// edges, as a VCD file needs, gives the same pins and registers at about twice the cost.

#include "device/link_rate.h"
#include "emulator/core/codec_bus.h"
#include "rtl/sim/codec_device.h"
#include "rtl/sim/i2s_far_end.h"
#include "rtl/sim/uart_receiver.h"
#include "rtl/sim/uart_sender.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zuv::rtl {

class RtlHarness {
public:
    static constexpr std::uint32_t kClockHz = 12288000; // 256 x 48 kHz
    static constexpr std::uint32_t kBaud = LinkBaudRate; // the model is verilated for it
    static constexpr std::uint32_t kClocksPerFrame = 256;
    static constexpr double kClocksPerBit = static_cast<double>(kClockHz) / kBaud;
    // The fast-line build of the core: its receiver runs at ZUV_FAST_LINE_CLOCKS_PER_BIT clocks
    // per bit of the same clock (cmake/zuv_link.cmake), for long streams; everything else is
    // the same design.
    static constexpr std::uint32_t kFastLineBaud = ZUV_FAST_LINE_BAUD;
    static constexpr double kFastLineClocksPerBit = ZUV_FAST_LINE_CLOCKS_PER_BIT;
    static_assert(kFastLineBaud * ZUV_FAST_LINE_CLOCKS_PER_BIT == kClockHz,
                  "the fast line is verilated for the clock over its clocks per bit");
    enum class Line { Nominal, Fast };
    // Who makes BCLK and LRCLK: a codec the set-up makes master (the design as built for the
    // board), or the design itself (its I2S_MASTER build, nominal line, no waveforms).
    enum class Clocks { FromCodec, FromDesign };
    // How a clock is run: the rising edge alone, or eval() on both edges (as with a VCD file).
    enum class Stepping { RisingEdge, BothEdges };
    // RunUntilFrame gives up after this many clocks without a frame beginning.
    static constexpr std::uint64_t kNoFrameClocks = 4 * kClocksPerFrame;
    // Clocks allowed after a character's stop bit for the processor to act on it.
    static constexpr std::uint64_t kSettleClocks = 64;

    // Builds the model with its inputs idle; call Reset() before use. VcdPath non-empty: dump
    // every edge there (check TraceError() afterwards; the fast-line build has no waveforms).
    explicit RtlHarness(const std::string& VcdPath = {}, Line Rate = Line::Nominal, Clocks Audio = Clocks::FromCodec,
                        Stepping Step = Stepping::RisingEdge);
    ~RtlHarness();
    RtlHarness(const RtlHarness&) = delete;
    RtlHarness& operator=(const RtlHarness&) = delete;

    // Empty when tracing works or was not asked for; else one line saying why not.
    const std::string& TraceError() const { return FTraceError; }

    // Holds rst high for a few clocks (the far ends, the decoded codec bus and the codecs start
    // afresh, at power-on; the serial line idle at the exact rate of the build), then releases
    // it.
    void Reset();

    // Runs Clocks clocks.
    void Run(std::uint64_t Clocks);
    // Runs until the serial line has sent everything queued, then kSettleClocks more.
    void RunUntilUartIdle();
    // Runs until the I2S far end has begun frame Frame (the LRCLK fall that starts it); false
    // when no frame began for kNoFrameClocks (nothing makes the clocks).
    [[nodiscard]] bool RunUntilFrame(std::uint64_t Frame);

    // Queues bytes on the serial line (each character 8N1, back to back).
    void Send(const std::string& Bytes);

    std::uint64_t Clock() const { return FClock; }
    // The receiver's clocks per bit in this build (kClocksPerBit or kFastLineClocksPerBit).
    double ClocksPerBit() const { return FClocksPerBit; }
    UartSender& Uart() { return FUart; }
    // What the processor sent on uart_tx, decoded at the build's bit time.
    UartReceiver& Returned() { return FReturn; }
    // True while a status report is on uart_tx or waiting to go, or a character is still
    // being decoded.
    bool Transmitting();
    // Runs until uart_tx has nothing more to send, then kSettleClocks more.
    void RunUntilTransmitIdle();
    I2sFarEnd& I2s() { return FI2s; }
    const emu::CodecBus& Codecs() const { return FCodecs; }
    const CodecDevice& Codec(int N) const { return FDevices[static_cast<std::size_t>(N)]; }
    // Clocks after which two drivers were on the clock lines.
    std::uint64_t ClockContention() const { return FContention; }
    std::uint64_t CodecSteps() const { return FSteps; }
    // Called for every codec register write taken from the control lines.
    void OnCodecWrite(std::function<void(const emu::CodecBus::Write&)> Handler) { FOnWrite = std::move(Handler); }

    // The debug word Sel (see debug_map.h), read with the clock stopped.
    std::uint32_t Debug(std::uint8_t Sel);

    // Flushes the VCD file (when tracing).
    void FlushTrace();

private:
    struct Model; // the verilated core behind the pins (rtl_harness.cpp)
    // One clock on Core, the far ends seeing the pins after its rising edge.
    template <class C> void StepOn(C& Core);
    void CodecStep(std::uint8_t Lines);
    void Configure(); // the far end and the clock makers from the codecs' registers

    std::unique_ptr<Model> FModel;
    std::string FTraceError;
    double FClocksPerBit;
    UartSender FUart;
    UartReceiver FReturn;
    I2sFarEnd FI2s;
    emu::CodecBus FCodecs;
    std::function<void(const emu::CodecBus::Write&)> FOnWrite;
    std::array<CodecDevice, emu::CodecBus::kCodecs> FDevices{};
    std::array<bool, emu::CodecBus::kCodecs> FMakesClocks{}; // each codec's MakesClocks(), per Configure()
    bool FCodecClocks = false; // a codec makes clocks
    bool FBclk = true, FLrclk = true;
    std::uint64_t FContention = 0;
    std::uint64_t FSteps = 0;
    std::uint64_t FClock = 0;
};

} // namespace zuv::rtl
