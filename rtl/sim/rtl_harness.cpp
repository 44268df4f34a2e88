#include "rtl/sim/rtl_harness.h"

#include "emulator/dsp/short_name.h"

#include "Vzuv_core.h"
#include "Vzuv_core_fast_line.h"
#include "verilated.h"
#include "verilated_vcd_c.h"

namespace zuv::rtl {

namespace {

constexpr int kResetClocks = 4;
constexpr std::uint64_t kHalfPeriodPs = 40690; // 1 / 12.288 MHz = 81.380 ns
constexpr int kTraceDepth = 99;

} // namespace

namespace {

template <class V, bool Traced>
class Core {
public:
    explicit Core(bool Tracing)
    {
        if (Tracing)
            FContext.traceEverOn(true);
        FCore = std::make_unique<V>(&FContext, "zuv_core");
        FCore->clk = 0;
        FCore->rst = 1;
        FCore->uart_rx = 1;
        FCore->i2s_sdin = 0;
        FCore->dbg_sel = 0;
    }
    struct Pins {
        bool bclk = false, lrclk = false, sdout = false, codecStep = false;
        std::uint8_t codecCtl = 0;
    };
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
    void Sdin(bool Level) { FCore->i2s_sdin = Level; }
    Pins Clock(bool UartRx)
    {
        V& m = *FCore;
        m.clk = 0;
        m.eval();
        Dump();
        m.uart_rx = UartRx;
        m.clk = 1;
        m.eval();
        Dump();
        return {m.i2s_bclk != 0, m.i2s_lrclk != 0, m.i2s_sdout != 0, m.codec_step != 0,
                static_cast<std::uint8_t>(m.codec_ctl & 0x0F)};
    }
    std::uint32_t Debug(std::uint8_t Sel)
    {
        FCore->dbg_sel = Sel;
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
        FTime += kHalfPeriodPs;
    }

    VerilatedContext FContext;
    std::unique_ptr<V> FCore;
    std::unique_ptr<VerilatedVcdC> FTrace;
    std::uint64_t FTime = 0;
};

} // namespace

// One of the two builds of the core; the clock loop is compiled for each.
struct RtlHarness::Model {
    std::unique_ptr<Core<Vzuv_core, true>> nominal;
    std::unique_ptr<Core<Vzuv_core_fast_line, false>> fast;
    template <class F> auto Visit(F&& Do) { return fast ? Do(*fast) : Do(*nominal); }
};

RtlHarness::RtlHarness(const std::string& VcdPath, Line Rate)
    : FClocksPerBit(Rate == Line::Nominal ? kClocksPerBit : kFastLineClocksPerBit), FUart(FClocksPerBit)
{
    FModel = std::make_unique<Model>();
    if (Rate == Line::Nominal)
        FModel->nominal = std::make_unique<Core<Vzuv_core, true>>(!VcdPath.empty());
    else
        FModel->fast = std::make_unique<Core<Vzuv_core_fast_line, false>>(false);
    if (!VcdPath.empty() && !FModel->Visit([&](auto& c) { return c.Trace(VcdPath); }))
        FTraceError = "cannot write " + emu::ShortName(VcdPath);
    FModel->Visit([](auto& c) { c.Inputs(true, true, false); });
}

RtlHarness::~RtlHarness() = default;

void RtlHarness::FlushTrace()
{
    FModel->Visit([](auto& c) { c.FlushTrace(); });
}

void RtlHarness::Reset()
{
    FModel->Visit([](auto& c) { c.Inputs(true, true, false); });
    FUart = UartSender(FClocksPerBit);
    FI2s.Clear(); // it watches the lines through the reset, so it sees the first LRCLK fall
    Run(kResetClocks);
    FModel->Visit([](auto& c) { c.Inputs(false, true, false); });
    FCodecs = emu::CodecBus();
    FSteps = 0;
}

template <class C>
void RtlHarness::StepOn(C& Core)
{
    const auto p = Core.Clock(FUart.Level(FClock));
    ++FClock;
    Core.Sdin(FI2s.Step(p.bclk, p.lrclk, p.sdout, FClock));
    if (p.codecStep) [[unlikely]]
        CodecStep(p.codecCtl);
}

void RtlHarness::CodecStep(std::uint8_t Lines)
{
    ++FSteps;
    const char state = static_cast<char>(Lines);
    FCodecs.Drive(ByteView(&state, 1), FOnWrite);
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
    Run(kSettleClocks);
}

void RtlHarness::RunUntilFrame(std::uint64_t Frame)
{
    FModel->Visit([&](auto& c) {
        while (FI2s.FramesStarted() <= Frame)
            StepOn(c);
    });
}

void RtlHarness::Send(const std::string& Bytes)
{
    for (const char c : Bytes)
        FUart.Queue(static_cast<std::uint8_t>(c));
}

std::uint32_t RtlHarness::Debug(std::uint8_t Sel)
{
    return FModel->Visit([&](auto& c) { return c.Debug(Sel); });
}

} // namespace zuv::rtl
