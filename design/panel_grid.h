#pragma once
// The panel's filter settings as its two sliders give them: the cutoff note from the position of
// tbCutoff and the resonance from the position of tbRes, each computed in double and stored as
// a 32-bit float, exactly as the panel stores FCutoff and FResonance.

namespace zuv {

inline constexpr int CutoffPositionMin = 0;
inline constexpr int CutoffPositionMax = 1200;
inline constexpr int ResonancePositionMin = -100;
inline constexpr int ResonancePositionMax = 100;
inline constexpr int CutoffPositionCount = CutoffPositionMax - CutoffPositionMin + 1;          // 1201
inline constexpr int ResonancePositionCount = ResonancePositionMax - ResonancePositionMin + 1; // 201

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

} // namespace zuv
