#pragma once
// One verilated module driven clock by clock in the module tests. Tick() is one period of clk:
// the rising edge (inputs set before the call are taken there), then the falling half. With
// ZUV_RTL_VCD_DIR set, every signal is written to DIR/<trace name>.vcd, one clock = 81.38 ns
// (12.288 MHz).

#include <verilated.h>
#include <verilated_vcd_c.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace zuv::rtltest {

inline constexpr std::uint64_t kClockPs = 81380;

template <class Model>
class Clocked {
public:
    explicit Clocked(const std::string& TraceName = {})
        : FContext(std::make_unique<VerilatedContext>())
    {
        FContext->traceEverOn(true);
        FModel = std::make_unique<Model>(FContext.get());
        const char* dir = std::getenv("ZUV_RTL_VCD_DIR");
        if (dir != nullptr && !TraceName.empty()) {
            FTrace = std::make_unique<VerilatedVcdC>();
            FModel->trace(FTrace.get(), 99);
            FTrace->open((std::string(dir) + "/" + TraceName + ".vcd").c_str());
        }
        FModel->clk = 0;
        FModel->eval();
    }
    ~Clocked()
    {
        if (FTrace)
            FTrace->close();
        FModel->final();
    }
    Clocked(const Clocked&) = delete;
    Clocked& operator=(const Clocked&) = delete;

    Model* operator->() { return FModel.get(); }
    Model& operator*() { return *FModel; }

    void Tick()
    {
        FModel->clk = 1;
        FModel->eval();
        Dump(FClocks * kClockPs);
        FModel->clk = 0;
        FModel->eval();
        Dump(FClocks * kClockPs + kClockPs / 2);
        ++FClocks;
    }
    void Tick(std::uint64_t Count)
    {
        for (std::uint64_t i = 0; i < Count; ++i)
            Tick();
    }
    // rst high for a few clocks, then low.
    void Reset()
    {
        FModel->rst = 1;
        Tick(4);
        FModel->rst = 0;
    }
    std::uint64_t Clocks() const { return FClocks; }

private:
    void Dump(std::uint64_t Ps)
    {
        if (FTrace)
            FTrace->dump(Ps);
    }

    std::unique_ptr<VerilatedContext> FContext;
    std::unique_ptr<Model> FModel;
    std::unique_ptr<VerilatedVcdC> FTrace;
    std::uint64_t FClocks = 0;
};

} // namespace zuv::rtltest
