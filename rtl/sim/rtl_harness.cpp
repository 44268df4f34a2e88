#include "rtl/sim/rtl_harness.h"

#include "Vzuv_core.h"
#include "verilated.h"
#include "verilated_vcd_c.h"

namespace zuv::rtl {

namespace {

constexpr int kResetClocks = 4;
constexpr std::uint64_t kHalfPeriodPs = 40690; // 1 / 12.288 MHz = 81.380 ns
constexpr int kTraceDepth = 99;

} // namespace

struct RtlHarness::Model {
    VerilatedContext context;
    std::unique_ptr<Vzuv_core> core;
    std::unique_ptr<VerilatedVcdC> trace;
    std::uint64_t time = 0;
};

RtlHarness::RtlHarness(const std::string& VcdPath) : FModel(std::make_unique<Model>())
{
    if (!VcdPath.empty())
        FModel->context.traceEverOn(true);
    FModel->core = std::make_unique<Vzuv_core>(&FModel->context, "zuv_core");
    Vzuv_core& m = *FModel->core;
    m.clk = 0;
    m.rst = 1;
    m.uart_rx = 1;
    m.i2s_sdin = 0;
    m.dbg_sel = 0;
    if (!VcdPath.empty()) {
        FModel->trace = std::make_unique<VerilatedVcdC>();
        m.trace(FModel->trace.get(), kTraceDepth);
        FModel->trace->open(VcdPath.c_str());
        if (!FModel->trace->isOpen()) {
            FTraceError = "cannot write " + VcdPath;
            FModel->trace.reset();
        }
    }
    m.eval();
}

RtlHarness::~RtlHarness()
{
    if (FModel->trace)
        FModel->trace->close();
    FModel->core->final();
}

void RtlHarness::FlushTrace()
{
    if (FModel->trace)
        FModel->trace->flush();
}

void RtlHarness::Reset()
{
    Vzuv_core& m = *FModel->core;
    m.rst = 1;
    m.uart_rx = 1;
    m.i2s_sdin = 0;
    FUart = UartSender(kClocksPerBit);
    FI2s.Clear(); // it watches the lines through the reset, so it sees the first LRCLK fall
    for (int i = 0; i < kResetClocks; ++i)
        Step();
    m.rst = 0;
    FCodecs = emu::CodecBus();
    FSteps = 0;
}

void RtlHarness::Step()
{
    Vzuv_core& m = *FModel->core;
    m.clk = 0;
    m.eval();
    if (FModel->trace)
        FModel->trace->dump(FModel->time);
    FModel->time += kHalfPeriodPs;
    m.uart_rx = FUart.Level(FClock);
    m.clk = 1;
    m.eval();
    if (FModel->trace)
        FModel->trace->dump(FModel->time);
    FModel->time += kHalfPeriodPs;
    ++FClock;
    m.i2s_sdin = FI2s.Step(m.i2s_bclk, m.i2s_lrclk, m.i2s_sdout, FClock);
    if (m.codec_step) [[unlikely]]
        CodecStep();
}

void RtlHarness::CodecStep()
{
    ++FSteps;
    const char state = static_cast<char>(FModel->core->codec_ctl & 0x0F);
    FCodecs.Drive(ByteView(&state, 1), FOnWrite);
}

void RtlHarness::Run(std::uint64_t Clocks)
{
    for (std::uint64_t i = 0; i < Clocks; ++i)
        Step();
}

void RtlHarness::RunUntilUartIdle()
{
    while (!FUart.Idle())
        Step();
    Run(kSettleClocks);
}

void RtlHarness::RunUntilFrame(std::uint64_t Frame)
{
    while (FI2s.FramesStarted() <= Frame)
        Step();
}

void RtlHarness::Send(const std::string& Bytes)
{
    for (const char c : Bytes)
        FUart.Queue(static_cast<std::uint8_t>(c));
}

std::uint32_t RtlHarness::Debug(std::uint8_t Sel)
{
    Vzuv_core& m = *FModel->core;
    m.dbg_sel = Sel;
    m.eval();
    return m.dbg_word;
}

} // namespace zuv::rtl
