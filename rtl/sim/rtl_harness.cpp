/*
 * Runs one of three Verilator builds of the core clock by clock, wired to a serial line, two
 * codecs and the far end of their I2S lines. StepOn is the path through it all: the core takes the
 * levels left by the previous clock, then its outputs settle the clock lines and feed the far end,
 * the serial receiver and the codec control bus. Words latched on that bus change who drives the
 * clocks and what audio is carried. The constructor leaves the core held in reset, so Reset must
 * come before any useful run.
 */
#include "rtl/sim/rtl_harness.h"

#include "common/quoting.h"
#include "rtl/sim/debug_map.h"

#include "Vzuv_core.h"
#include "Vzuv_core_clock_master.h"
#include "Vzuv_core_clock_master_posedge.h"
#include "Vzuv_core_fast_line.h"
#include "Vzuv_core_fast_line_posedge.h"
#include "Vzuv_core_posedge.h"
#include "verilated.h"
#include "verilated_vcd_c.h"

namespace zuv::rtl {

namespace {

constexpr int kResetClocks = 4;
constexpr std::uint64_t kHalfPeriodPs = 40690; // 1 / 12.288 MHz = 81.380 ns
constexpr int kTraceDepth = 99;

} // namespace

namespace {

// The rising edge of clk on each build of the core (generated, see posedge_step.cmake).
void Posedge(Vzuv_core& Model) { Vzuv_core_Posedge(Model.rootp); }
void Posedge(Vzuv_core_fast_line& Model) { Vzuv_core_fast_line_Posedge(Model.rootp); }
void Posedge(Vzuv_core_clock_master& Model) { Vzuv_core_clock_master_Posedge(Model.rootp); }

// Gives the builds one interface. With Traced false the waveform code is compiled out and Trace
// returns false.
template <class V, bool Traced>
class Core {
public:
    Core(bool Tracing, bool BothEdges) : FBothEdges(BothEdges || Tracing)
    {
        if (Tracing)
            FContext.traceEverOn(true);
        FCore = std::make_unique<V>(&FContext, "zuv_core");
        FCore->clk = 0;
        FCore->rst = 1;
        FCore->uart_rx = 1;
        FCore->i2s_sdin = 0;
        FCore->i2s_bclk = 1;
        FCore->i2s_lrclk = 1;
        FCore->dbg_sel = 0;
    }
    ~Core()
    {
        if constexpr (Traced) {
            if (FTrace)
                FTrace->close();
        }
        FCore->final();
    }
    void Inputs(bool Rst, bool UartRx, bool Sdin)
    {
        FCore->rst = Rst;
        FCore->uart_rx = UartRx;
        FCore->i2s_sdin = Sdin;
        FCore->eval();
    }
    // Only stores the level, without an eval; the core sees it at the next Clock.
    void Sdin(bool Level) { FCore->i2s_sdin = Level; }
    // One clock with the serial line and the audio clock lines at these levels at its edge;
    // the model's output pins are read from what it returns. Every process of the core acts on
    // the rising edge of clk, so only that edge is run, unless both are asked for (with
    // waveforms, so that the file shows the clock).
    const V& Clock(bool UartRx, bool Bclk, bool Lrclk)
    {
        V& m = *FCore;
        if (FBothEdges) {
            // The low half runs with the old inputs; the new ones are set together with the rising
            // clk, as in the branch below.
            m.clk = 0;
            m.eval();
            Dump();
            m.uart_rx = UartRx;
            m.i2s_bclk = Bclk;
            m.i2s_lrclk = Lrclk;
            m.clk = 1;
            m.eval();
            Dump();
        } else {
            m.uart_rx = UartRx;
            m.i2s_bclk = Bclk;
            m.i2s_lrclk = Lrclk;
            Posedge(m);
        }
        return m;
    }
    std::uint32_t Debug(std::uint8_t Sel)
    {
        FCore->dbg_sel = Sel;
        // clk is unchanged, so this eval only settles dbg_word for the new selection and does not
        // advance the run.
        FCore->eval();
        return FCore->dbg_word;
    }
    bool Trace(const std::string& Path)
    {
        if constexpr (Traced) {
            FTrace = std::make_unique<VerilatedVcdC>();
            FCore->trace(FTrace.get(), kTraceDepth);
            FTrace->open(Path.c_str());
            if (FTrace->isOpen())
                return true;
            // With no file held, later Dump and FlushTrace calls write nothing.
            FTrace.reset();
        }
        (void)Path;
        return false;
    }
    void FlushTrace()
    {
        if constexpr (Traced) {
            if (FTrace)
                FTrace->flush();
        }
    }

private:
    void Dump()
    {
        if constexpr (Traced) {
            if (FTrace)
                FTrace->dump(FTime);
        }
        // Two dumps make one clock: 2 x 40690 = 81380 ps.
        FTime += kHalfPeriodPs;
    }

    bool FBothEdges;
    // Members are destroyed in reverse order, so the model goes before the context it was built
    // with.
    VerilatedContext FContext;
    std::unique_ptr<V> FCore;
    std::unique_ptr<VerilatedVcdC> FTrace;
    std::uint64_t FTime = 0;
};

} // namespace

// One of the three builds of the core; the clock loop is compiled for each.
struct RtlHarness::Model {
    std::unique_ptr<Core<Vzuv_core, true>> nominal;
    std::unique_ptr<Core<Vzuv_core_fast_line, false>> fast;
    std::unique_ptr<Core<Vzuv_core_clock_master, false>> master;
    // Picks the build once per call, so a loop placed inside Do makes no choice at each clock. Do
    // must return the same type for all three builds. The constructor sets exactly one pointer,
    // which is why nominal needs no check.
    template <class F> auto Visit(F&& Do)
    {
        if (fast)
            return Do(*fast);
        if (master)
            return Do(*master);
        return Do(*nominal);
    }
};

RtlHarness::RtlHarness(const std::string& VcdPath, Line Rate, Clocks Audio, Stepping Step)
    : FClocksPerBit(Rate == Line::Nominal ? kClocksPerBit : kFastLineClocksPerBit), FUart(FClocksPerBit),
      FReturn(FClocksPerBit)
{
    FModel = std::make_unique<Model>();
    const bool both = Step == Stepping::BothEdges;
    if (Audio == Clocks::FromDesign)
        FModel->master = std::make_unique<Core<Vzuv_core_clock_master, false>>(false, both);
    else if (Rate == Line::Nominal)
        FModel->nominal = std::make_unique<Core<Vzuv_core, true>>(!VcdPath.empty(), both);
    else
        FModel->fast = std::make_unique<Core<Vzuv_core_fast_line, false>>(false, both);
    // Only the nominal build can trace, so a path given with another build sets FTraceError, just
    // as a file that cannot be opened does. The harness still runs.
    if (!VcdPath.empty() && !FModel->Visit([&](auto& c) { return c.Trace(VcdPath); }))
        FTraceError = "cannot write " + OneLine(VcdPath);
    FModel->Visit([](auto& c) { c.Inputs(true, true, false); });
}

RtlHarness::~RtlHarness() = default;

void RtlHarness::FlushTrace()
{
    FModel->Visit([](auto& c) { c.FlushTrace(); });
}

// Restarts the core and everything around it, but FClock runs on, so clock numbers keep rising
// across resets. Clear() puts both far-end sides back to running at 24 bits; the closing Configure
// replaces that with the state of the fresh codecs, which are inactive.
void RtlHarness::Reset()
{
    FModel->Visit([](auto& c) { c.Inputs(true, true, false); });
    FUart = UartSender(FClocksPerBit);
    FReturn = UartReceiver(FClocksPerBit);
    FI2s.Clear(); // it watches the lines through the reset, so it sees the first LRCLK fall
    Run(kResetClocks);
    FModel->Visit([](auto& c) { c.Inputs(false, true, false); });
    FCodecs = emu::CodecBus();
    FDevices = {};
    FBclk = FLrclk = true;
    FContention = 0;
    FSteps = 0;
    Configure();
}

void RtlHarness::Configure()
{
    // Codec 0's ADC feeds the design's SDIN, the design's SDOUT feeds codec 1's DAC.
    FI2s.SetAdc(FDevices[0].Carries(), FDevices[0].WordBits());
    FI2s.SetDac(FDevices[1].Carries(), FDevices[1].WordBits());
    // Cached because StepOn needs it at every clock, while it changes only with a register write
    // or a reset.
    for (std::size_t n = 0; n < FDevices.size(); ++n)
        FMakesClocks[n] = FDevices[n].MakesClocks();
    FCodecClocks = FMakesClocks[0] || FMakesClocks[1];
}

template <class C>
void RtlHarness::StepOn(C& Core)
{
    // p refers to the model's own pins after this edge. The line levels worked out below reach the
    // core at the next clock.
    const auto& p = Core.Clock(FUart.Level(FClock), FBclk, FLrclk);
    ++FClock;
    // The clock lines after this edge: whoever drives them (the design, a master codec), else
    // their pull-ups. Two drivers at once are counted.
    bool bclk = true, lrclk = true;
    int drivers = 0;
    if (p.i2s_clocks_driven) {
        bclk = p.i2s_bclk_out != 0;
        lrclk = p.i2s_lrclk_out != 0;
        ++drivers;
    }
    if (FCodecClocks) [[likely]] {
        for (std::size_t n = 0; n < FDevices.size(); ++n) {
            if (!FMakesClocks[n])
                continue;
            CodecDevice& d = FDevices[n];
            d.Tick();
            // The first driver found sets the lines: the design, then codec 0, then codec 1. With
            // both codecs as masters and the design silent, codec 0's levels are used, drivers
            // ends at 2 and FContention grows by one.
            if (drivers++ == 0) {
                bclk = d.Bclk();
                lrclk = d.Lrclk();
            }
        }
    }
    if (drivers > 1) [[unlikely]]
        ++FContention;
    FBclk = bclk;
    FLrclk = lrclk;
    Core.Sdin(FI2s.Step(bclk, lrclk, p.i2s_sdout != 0, FClock));
    FReturn.Step(p.uart_tx != 0, FClock);
    // Handled last, so a write that changes clocks or word lengths takes effect from the next
    // clock.
    if (p.codec_step) [[unlikely]]
        CodecStep(static_cast<std::uint8_t>(p.codec_ctl & 0x0F));
}

void RtlHarness::CodecStep(std::uint8_t Lines)
{
    ++FSteps;
    FCodecs.Step(Lines, [this](const emu::CodecBus::Write& W) {
        // Apply must precede Configure, which reads the registers it changes. The callback comes
        // last and finds the harness already updated.
        FDevices[static_cast<std::size_t>(W.codec)].Apply(W);
        Configure();
        if (FOnWrite)
            FOnWrite(W);
    });
}

void RtlHarness::Run(std::uint64_t Clocks)
{
    FModel->Visit([&](auto& c) {
        for (std::uint64_t i = 0; i < Clocks; ++i)
            StepOn(c);
    });
}

void RtlHarness::RunUntilUartIdle()
{
    FModel->Visit([&](auto& c) {
        while (!FUart.Idle())
            StepOn(c);
    });
    // FUart being idle covers only the sending side, so the core gets more clocks to act on the
    // last bytes.
    Run(kSettleClocks);
}

bool RtlHarness::Transmitting()
{
    // The receiver knows only of a character on the line; the debug bit also covers a report still
    // pending.
    return FReturn.InCharacter() || (Debug(dbg::kReportBusy) & 1) != 0;
}

void RtlHarness::RunUntilTransmitIdle()
{
    while (Transmitting())
        Run(kSettleClocks);
    Run(kSettleClocks);
}

bool RtlHarness::RunUntilFrame(std::uint64_t Frame)
{
    return FModel->Visit([&](auto& c) {
        std::uint64_t frames = FI2s.FramesStarted();
        std::uint64_t since = 0; // clocks since the last frame began
        // Frames count from 0, so frame 0 has begun once FramesStarted() is 1. Each new frame
        // restarts since, so only a gap of more than kNoFrameClocks clocks gives false, however
        // far off Frame is.
        while (frames <= Frame) {
            StepOn(c);
            if (FI2s.FramesStarted() != frames) {
                frames = FI2s.FramesStarted();
                since = 0;
            } else if (++since > kNoFrameClocks) {
                return false;
            }
        }
        return true;
    });
}

void RtlHarness::Send(const std::string& Bytes)
{
    // This only queues the bytes; they go out as later runs step the clock.
    for (const char c : Bytes)
        FUart.Queue(static_cast<std::uint8_t>(c));
}

std::uint32_t RtlHarness::Debug(std::uint8_t Sel)
{
    return FModel->Visit([&](auto& c) { return c.Debug(Sel); });
}

} // namespace zuv::rtl
