/*
 * Turns a response key and the texts of a frequency and a quality factor into a note and resonance
 * setting, with a sentence telling the user what will be designed. Texts are parsed first, then
 * converted, optionally moved to the panel's grid, and last compared with the design's limits.
 * DesignSetting then computes the coefficients from that setting.
 */
#include "design/engineering_units.h"

#include "common/quoting.h"
#include "design/panel_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zuv {

namespace {

// A positive finite decimal number, all of Text.
std::optional<double> PositiveNumber(std::string_view Text)
{
    double v = 0;
    const char* end = Text.data() + Text.size();
    const auto r = std::from_chars(Text.data(), end, v, std::chars_format::general);
    // from_chars ignores the locale and skips no leading blanks. Comparing the end pointer refuses
    // trailing text: "1e3" passes, "5k" does not. The negated comparison also turns away NaN.
    if (Text.empty() || r.ec != std::errc{} || r.ptr != end || !(v > 0) || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::string Shortest(float Value)
{
    if (Value == 0)
        return "0"; // the slider's middle is negative zero, which the design takes as zero
    char text[32];
    // Without a precision, to_chars writes the fewest digits that read back as the same float. It
    // adds no NUL, so the string is built up to r.ptr.
    const auto r = std::to_chars(text, text + sizeof text, Value);
    return std::string(text, r.ptr);
}

} // namespace

// Checks the response, then Hz, then Q, and reports just the first that fails. Error is left
// untouched on success.
std::optional<TEngineeringSetting> EngineeringSetting(std::string_view Response, std::string_view Hz,
                                                      std::string_view Q, bool Grid, std::string& Error)
{
    const std::optional<TFilterResponse> response = ResponseFromKey(Response);
    if (!response) {
        Error = "unknown response " + Quoted(Response) + " (expected " + ResponseKeyList() + ")";
        return std::nullopt;
    }
    const std::optional<double> hz = PositiveNumber(Hz);
    if (!hz) {
        Error = "--hz wants a frequency in Hz above 0, not " + Quoted(Hz);
        return std::nullopt;
    }
    const std::optional<double> q = PositiveNumber(Q);
    if (!q) {
        Error = "--q wants a quality factor above 0, not " + Quoted(Q);
        return std::nullopt;
    }
    TEngineeringSetting s;
    s.Response = *response;
    s.Note = FreqToNote(*hz);
    s.Resonance = QToResonance(*q);
    if (!std::isfinite(s.Note) || !std::isfinite(s.Resonance)) {
        Error = "--hz " + std::string(Hz) + " --q " + std::string(Q) + " lies beyond what a 32-bit note and resonance hold";
        return std::nullopt;
    }
    const std::string given = std::string(Hz) + " Hz, Q " + std::string(Q);
    if (Grid) {
        // Positions count tenths of a semitone down from note 120: 1000 Hz is about note 71.21, so
        // 487.9 rounds to position 488.
        const double cutoff = std::clamp(std::round((120.0 - static_cast<double>(s.Note)) * 10.0),
                                         static_cast<double>(CutoffPositionMin), static_cast<double>(CutoffPositionMax));
        // The sign flips here, in hundredths: Q 2 has resonance 0.301 and lands on position -30
        // before the clamp.
        const double res = std::clamp(std::round(-static_cast<double>(s.Resonance) * 100.0),
                                      static_cast<double>(ResonancePositionMin), static_cast<double>(ResonancePositionMax));
        s.Note = CutoffNoteAt(static_cast<int>(cutoff));
        s.Resonance = ResonanceAt(static_cast<int>(res));
        s.Said = given + ": designed on the panel's grid as note " + Shortest(s.Note) + ", resonance " + Shortest(s.Resonance);
    } else {
        s.Said = given + ": designed as note " + Shortest(s.Note) + ", resonance " + Shortest(s.Resonance);
    }
    // The limits only extend the sentence; the setting keeps its own values. Off the grid, Q 20
    // stays at resonance 1.30 and is said to be designed as 1.
    const float note = DesignedNote(s.Note);
    const float resonance = DesignedResonance(s.Resonance);
    if (note != s.Note)
        s.Said += "; the note lies above " + Shortest(note) + " and is designed as " + Shortest(note);
    if (resonance != s.Resonance)
        s.Said += "; the resonance lies beyond -1..1 and is designed as " + Shortest(resonance);
    return s;
}

TBiquadCoeffs DesignSetting(const TEngineeringSetting& Setting)
{
    return Design(Setting.Response, Setting.Note, Setting.Resonance);
}

} // namespace zuv
