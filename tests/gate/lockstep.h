#pragma once
// The RTL and its synthesized netlist side by side, clock by clock: every input set on both,
// every output of both compared after each edge of the clock.
//
// Pins is the generated description of the top's ports (NAME_pins.h: names, widths, a setter
// and a getter for any Verilated model of the top); GoldModel and GateModel are the Verilated RTL and
// netlist. Inputs are found by name, so a test drives the ports it knows and leaves the others
// to the caller (see Unknown()); outputs are compared whatever they are.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "verilated.h"

namespace zuv::gate {

template <class Pins, class GoldModel, class GateModel>
class Lockstep {
public:
    using PinsInfo = Pins;
    static constexpr int kNoPin = -1;

    explicit Lockstep(std::string_view Clock)
        : FGold(std::make_unique<GoldModel>(&FGoldContext, "gold")),
          FGate(std::make_unique<GateModel>(&FGateContext, "gate")),
          FClock(Input(Clock))
    {
        FValues.assign(Pins::kInputs.size(), 0);
        // Plusargs for the netlist's model alone, from the environment: how the mutation check
        // (scripts/mutate-netlist.sh) picks the one-bit change it runs the tests against.
        if (const char* args = std::getenv("ZUV_GATE_PLUSARGS"))
            FGatePlusargs = Split(args);
        std::vector<const char*> argv{"gate"};
        for (const std::string& a : FGatePlusargs)
            argv.push_back(a.c_str());
        FGateContext.commandArgs(static_cast<int>(argv.size()), argv.data());
        Evaluate("power-on");
    }
    ~Lockstep()
    {
        FGold->final();
        FGate->final();
    }
    Lockstep(const Lockstep&) = delete;
    Lockstep& operator=(const Lockstep&) = delete;

    // The index of the input or output Name; kNoPin when the top has none of that name.
    static int Input(std::string_view Name) { return Find(Pins::kInputs, Name); }
    static int Output(std::string_view Name) { return Find(Pins::kOutputs, Name); }
    // The inputs other than the clock that none of Known names.
    template <class Names> static std::vector<int> Unknown(const Names& Known, std::string_view Clock)
    {
        std::vector<int> out;
        for (std::size_t i = 0; i < Pins::kInputs.size(); ++i) {
            const std::string_view n = Pins::kInputs[i].name;
            if (n != Clock && std::find(std::begin(Known), std::end(Known), n) == std::end(Known))
                out.push_back(static_cast<int>(i));
        }
        return out;
    }

    // Sets an input on both models (no-op for kNoPin); taken at the next edge.
    void Set(int Input, std::uint64_t Value)
    {
        if (Input == kNoPin)
            return;
        const auto i = static_cast<std::size_t>(Input);
        const int width = Pins::kInputs[i].width;
        if (width < 64)
            Value &= (std::uint64_t{1} << width) - 1;
        FValues[i] = Value;
        Pins::Set(*FGold, i, Value);
        Pins::Set(*FGate, i, Value);
    }
    std::uint64_t Value(int Input) const { return Input == kNoPin ? 0 : FValues[static_cast<std::size_t>(Input)]; }

    // The RTL's value of an output (0 for kNoPin).
    std::uint64_t Gold(int Output) const
    {
        return Output == kNoPin ? 0 : Pins::Get(*FGold, static_cast<std::size_t>(Output));
    }

    // One clock: the clock low, then high; both halves compared. False once a mismatch is seen.
    bool Clock()
    {
        SetClock(false);
        const bool low = Evaluate("low");
        SetClock(true);
        const bool high = Evaluate("high");
        ++FClocks;
        return low && high;
    }
    // Evaluates both with the clock held (after a change of inputs that feed outputs directly).
    bool Settle() { return Evaluate("held"); }

    std::uint64_t Clocks() const { return FClocks; }
    // The first mismatch seen, one line; empty while the two agree.
    const std::string& Mismatch() const { return FMismatch; }

private:
    template <class Table> static int Find(const Table& List, std::string_view Name)
    {
        for (std::size_t i = 0; i < List.size(); ++i)
            if (List[i].name == Name)
                return static_cast<int>(i);
        return kNoPin;
    }
    static std::vector<std::string> Split(std::string_view Text)
    {
        std::vector<std::string> out;
        std::size_t at = 0;
        while (at < Text.size()) {
            const std::size_t end = std::min(Text.find(' ', at), Text.size());
            if (end > at)
                out.emplace_back(Text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }
    void SetClock(bool Level) { Set(FClock, Level ? 1 : 0); }
    bool Evaluate(const char* Phase)
    {
        FGold->eval();
        FGate->eval();
        if (!FMismatch.empty())
            return false;
        for (std::size_t i = 0; i < Pins::kOutputs.size(); ++i) {
            const std::uint64_t g = Pins::Get(*FGold, i), n = Pins::Get(*FGate, i);
            if (g != n) {
                char line[256];
                std::snprintf(line, sizeof line, "clock %llu (%s): %.*s is 0x%llx in the RTL, 0x%llx in the netlist",
                              static_cast<unsigned long long>(FClocks), Phase,
                              static_cast<int>(Pins::kOutputs[i].name.size()), Pins::kOutputs[i].name.data(),
                              static_cast<unsigned long long>(g), static_cast<unsigned long long>(n));
                FMismatch = line;
                return false;
            }
        }
        return true;
    }

    VerilatedContext FGoldContext;
    VerilatedContext FGateContext;
    std::unique_ptr<GoldModel> FGold;
    std::unique_ptr<GateModel> FGate;
    int FClock;
    std::vector<std::uint64_t> FValues;
    std::vector<std::string> FGatePlusargs;
    std::uint64_t FClocks = 0;
    std::string FMismatch;
};

} // namespace zuv::gate
