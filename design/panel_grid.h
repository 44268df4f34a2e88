#pragma once
// The scales of the panel's two sliders, defined once for the controller, the tools, the
// benchmarks and the tests: the cutoff note from the position of tbCutoff and the resonance
// from the position of tbRes, and back from a stored value to a position, and the cutoff
// sweep's step. Every expression is evaluated in double; a value stored as a 32-bit float is
// rounded to the nearest float when stored, and a conversion to a position truncates toward
// zero, exactly as the panel computes them.

namespace zuv {

inline constexpr int CutoffPositionMin = 0;
inline constexpr int CutoffPositionMax = 1200;
inline constexpr int ResonancePositionMin = -100;
inline constexpr int ResonancePositionMax = 100;
inline constexpr int CutoffPositionCount = CutoffPositionMax - CutoffPositionMin + 1;          // 1201
inline constexpr int ResonancePositionCount = ResonancePositionMax - ResonancePositionMin + 1; // 201

// X truncated toward zero; a value beyond the int range saturates (NaN gives the lowest int)
// instead of being undefined. The panel's arguments are always well inside the range.
constexpr int TruncToPosition(double X)
{
    constexpr double Lowest = -2147483648.0;
    constexpr double Highest = 2147483647.0;
    if (!(X > Lowest))
        return -2147483647 - 1;
    if (!(X < Highest))
        return 2147483647;
    return static_cast<int>(X);
}

// 120 - Position / 10: position 0 gives 120.0, 400 gives 80.0, 1200 gives 0.0. Any position is
// accepted; the panel only uses 0..1200.
constexpr float CutoffNoteAt(int Position)
{
    return static_cast<float>(120.0 - static_cast<double>(Position) / 10.0);
}

// -(Position / 100): position -100 gives 1.0, -20 gives 0.2, 0 gives negative zero, 100 gives -1.0.
// Any position is accepted; the panel only uses -100..100.
constexpr float ResonanceAt(int Position)
{
    return static_cast<float>(-(static_cast<double>(Position) / 100.0));
}

// Trunc(1200 - Note * 10): the tbCutoff position that start-up and the sweep set for a stored
// note (80.0 gives 400; the sweep's 70.30000305 gives 496). Not clamped to the slider's range.
constexpr int CutoffPositionOf(float Note)
{
    return TruncToPosition(1200.0 - static_cast<double>(Note) * 10.0);
}

// Trunc(-(Resonance * 100)): the tbRes position that start-up sets for a stored resonance (the
// stored 0.2 is slightly above 0.2, so it gives -20). Not clamped to the slider's range.
constexpr int ResonancePositionOf(float Resonance)
{
    return TruncToPosition(-(static_cast<double>(Resonance) * 100.0));
}

// The setting that start-up gives the panel: note 80 (tbCutoff 400) and resonance 0.2 (tbRes
// -20), with the low pass.
inline constexpr float StartCutoff = 80.0f;
inline constexpr float StartResonance = 0.2f;

// The cutoff sweep: its position (in note units) and its step, whose sign is the direction.
inline constexpr float SweepStartPos = 70.0f;
inline constexpr float SweepStartStep = 0.3f;
inline constexpr double SweepTop = 110.0;
inline constexpr double SweepBottom = 10.0;
inline constexpr int SweepTickMs = 10; // the sweep's timer

// One sweep tick: the step turns when Pos is above the top, and again when Pos is not at least
// the bottom (both tests on the position before the step, in this order); then Pos += Step,
// stored as a float. Returns the tbCutoff position for the new Pos, CutoffPositionOf(Pos).
constexpr int SweepTick(float& Pos, float& Step)
{
    if (Pos > SweepTop)
        Step = -Step;
    if (!(Pos >= SweepBottom))
        Step = -Step;
    Pos = static_cast<float>(static_cast<double>(Pos) + static_cast<double>(Step));
    return CutoffPositionOf(Pos);
}

} // namespace zuv
