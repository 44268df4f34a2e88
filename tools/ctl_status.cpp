/*
 * Turns status reports into text or JSON, and judges for verify whether the processor did what a
 * run sent. The texts share the small formatters at the top and FindPanelSetting, which searches
 * the panel's grid for the setting that gives the five slot 0 words. StatusChanges and
 * VerifyReport both work on two reports and take counter differences through Moved, because the
 * counters wrap at 16 bits. The functions keep no state between calls.
 */
#include "tools/ctl_status.h"

#include "design/panel_grid.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace zuv {

namespace {

// Bounds every loop over a report's codecs array, so it must not exceed the number of codecs
// there.
constexpr std::size_t kCodecs = 2;

std::string Fixed(double Value, int Decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", Decimals, Value);
    std::string s = text;
    // A small negative value can round to zero and keep its sign: -0.04 with one decimal gives
    // "-0.0", which becomes "0.0". The search makes sure that no other digit is present, so -0.5
    // keeps its minus.
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-')
        s.erase(0, 1);
    return s;
}

// Pads to three digits, so 0x1F reads "01F"; a larger value is shown with more digits, not cut.
std::string Hex3(unsigned V)
{
    char text[8];
    std::snprintf(text, sizeof text, "%03X", V);
    return text;
}

std::string Slot0Text(const std::array<std::int32_t, 5>& S)
{
    std::string out;
    for (std::size_t i = 0; i < S.size(); ++i)
        out += (i ? " " : "") + std::to_string(S[i]);
    return out;
}

std::string LowerName(TFilterResponse Response)
{
    std::string name(ResponseName(Response));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// The difference of two 16-bit counter readings, as the report carries them.
std::uint32_t Moved(std::uint16_t Before, std::uint16_t After)
{
    // The cast back to 16 bits takes the difference modulo 65536, so one wrap is harmless: from
    // 65530 to 4 gives 10. A full 65536 steps look like no movement.
    return static_cast<std::uint16_t>(After - Before);
}

} // namespace

// Compares the words exactly, so a setting is found only if its design gives the same five
// integers. The search runs up through the cutoff positions and, within each, the resonance
// positions; the first match wins.
std::optional<TPanelSetting> FindPanelSetting(const std::array<std::int32_t, 5>& Slot0)
{
    // A1 and A2 hang on the note and the resonance alone, the same for every response: the
    // settings are searched by them first.
    std::array<TResonanceHalf, ResonancePositionCount> resonanceHalves;
    // The resonance halves are computed once and reused for every cutoff position. The index is
    // the position less the minimum, as positions need not start at 0.
    for (int res = ResonancePositionMin; res <= ResonancePositionMax; ++res)
        resonanceHalves[static_cast<std::size_t>(res - ResonancePositionMin)] = DesignResonanceHalf(ResonanceAt(res));
    const TBiquadCoeffs want{Slot0[0], Slot0[1], Slot0[2], Slot0[3], Slot0[4]};
    for (int cut = CutoffPositionMin; cut <= CutoffPositionMax; ++cut) {
        const TNoteHalf noteHalf = DesignNoteHalf(CutoffNoteAt(cut));
        for (int res = ResonancePositionMin; res <= ResonancePositionMax; ++res) {
            const TDesignFrontEnd fe = JoinFrontEnd(noteHalf, resonanceHalves[static_cast<std::size_t>(res - ResonancePositionMin)]);
            const TBiquadCoeffs lp = LowPassFrom(fe);
            // The low-pass design stands in for all responses here, because only its A1 and A2 are
            // compared. A miss saves designing every response for this pair of positions.
            if (lp.A1 != want.A1 || lp.A2 != want.A2)
                continue;
            for (const TFilterResponseRow& row : FilterResponses)
                if (row.DesignFrom(fe) == want)
                    return TPanelSetting{row.Response, cut, res};
        }
    }
    return std::nullopt;
}

std::string SettingText(const TPanelSetting& S)
{
    return LowerName(S.Response) + ", note " + Fixed(CutoffNoteAt(S.CutoffPosition), 1) + ", resonance " +
           Fixed(ResonanceAt(S.ResonancePosition), 2);
}

std::string StatusText(const TStatusReport& R)
{
    std::string out = "slot 0: " + Slot0Text(R.slot0);
    if (const std::optional<TPanelSetting> s = FindPanelSetting(R.slot0))
        out += " (" + SettingText(*s) + ")";
    else
        out += " (no panel setting)";
    out += std::string("\nmuted: ") + (R.Muted() ? "yes" : "no") + "\ncounters:";
    // A new indented line starts at every sixth counter, that is at indices 0, 6 and 12 and so on.
    for (std::size_t i = 0; i < StatusCounterNames.size(); ++i)
        out += (i % 6 == 0 ? "\n  " : ", ") + std::string(StatusCounterNames[i]) + " " + std::to_string(R.counters[i]);
    for (std::size_t c = 0; c < kCodecs; ++c) {
        out += "\ncodec " + std::to_string(c) + ":";
        bool any = false;
        for (std::size_t r = 0; r < StatusCodecRegisters; ++r) {
            // The marker for an unwritten register is left out, so a register that was written
            // with 0 still shows as 000.
            if (R.codecs[c][r] == StatusCodecNotWritten)
                continue;
            out += " r" + std::to_string(r) + "=" + Hex3(R.codecs[c][r]);
            any = true;
        }
        if (!any)
            out += " nothing written";
    }
    out += "\naudio frames: " + std::to_string(R.audioFrames) + "\n";
    return out;
}

std::string StatusJson(const TStatusReport& R)
{
    // The ordered type keeps the keys in the order they are set here, where the plain one would
    // sort them by name.
    nlohmann::ordered_json j;
    j["token"] = R.token;
    j["slot0"] = R.slot0;
    j["muted"] = R.Muted();
    // Note and resonance are rounded by Fixed and read back as numbers, so scripts see the same
    // decimals as the text output. Words that fit no panel setting give null, and the key is
    // present either way.
    if (const std::optional<TPanelSetting> s = FindPanelSetting(R.slot0))
        j["setting"] = {{"response", std::string(ResponseKey(s->Response))},
                        {"note", std::stod(Fixed(CutoffNoteAt(s->CutoffPosition), 1))},
                        {"resonance", std::stod(Fixed(ResonanceAt(s->ResonancePosition), 2))}};
    else
        j["setting"] = nullptr;
    nlohmann::ordered_json counters = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < StatusCounterNames.size(); ++i)
        counters[std::string(StatusCounterNames[i])] = R.counters[i];
    j["counters"] = counters;
    nlohmann::ordered_json codecs = nlohmann::ordered_json::array();
    for (std::size_t c = 0; c < kCodecs; ++c) {
        // Registers are keyed by number and only written ones appear, so an untouched codec is an
        // empty object that still holds its place in the array.
        nlohmann::ordered_json regs = nlohmann::ordered_json::object();
        for (std::size_t r = 0; r < StatusCodecRegisters; ++r)
            if (R.codecs[c][r] != StatusCodecNotWritten)
                regs[std::to_string(r)] = R.codecs[c][r];
        codecs.push_back(regs);
    }
    j["codecs"] = codecs;
    j["frames"] = R.audioFrames;
    return j.dump() + "\n";
}

// Token and audio frame count are not compared, so a report in which only these differ reads "no
// change".
std::string StatusChanges(const TStatusReport& Before, const TStatusReport& Now)
{
    std::string out;
    auto add = [&](const std::string& Part) { out += (out.empty() ? "" : ", ") + Part; };
    if (Now.slot0 != Before.slot0) {
        std::string s = "slot 0 " + Slot0Text(Now.slot0);
        if (const std::optional<TPanelSetting> set = FindPanelSetting(Now.slot0))
            s += " (" + SettingText(*set) + ")";
        add(s);
    }
    if (Now.Muted() != Before.Muted())
        add(Now.Muted() ? "muted" : "unmuted");
    for (std::size_t i = 0; i < StatusCounterNames.size(); ++i)
        if (const std::uint32_t d = Moved(Before.counters[i], Now.counters[i]))
            add(std::string(StatusCounterNames[i]) + " +" + std::to_string(d));
    for (std::size_t c = 0; c < kCodecs; ++c)
        for (std::size_t r = 0; r < StatusCodecRegisters; ++r)
            if (Now.codecs[c][r] != Before.codecs[c][r])
                add("codec " + std::to_string(c) + " r" + std::to_string(r) + "=" +
                    (Now.codecs[c][r] == StatusCodecNotWritten ? std::string("unwritten") : Hex3(Now.codecs[c][r])));
    return out.empty() ? "no change" : out;
}

// Returns the first difference found, or an empty string when all agree. Slot 0 and mute come
// before the counters, so a wrong result is named ahead of the counts that may explain it.
std::string VerifyReport(const TVerifyExpectation& E, const TStatusReport& Before, const TStatusReport& After)
{
    // When the run loaded slot 0, the words must be the last ones loaded; when it did not, they
    // must equal those of the earlier report. Raw bytes may have changed them, so then neither is
    // checked.
    if (!E.ContentKnown) {
        // Only what any bytes leave alone is checked.
    } else if (E.Slot0) {
        static const char* const names[] = {"B0", "B1", "B2", "A1", "A2"};
        for (std::size_t i = 0; i < 5; ++i)
            if (After.slot0[i] != (*E.Slot0)[i])
                return std::string("slot 0 ") + names[i] + " is " + std::to_string(After.slot0[i]) + ", the run loaded " +
                       std::to_string((*E.Slot0)[i]);
    } else if (After.slot0 != Before.slot0) {
        return "slot 0 changed to " + Slot0Text(After.slot0) + ", but the run loaded nothing into it";
    }
    // A run without a mute command must leave mute as the earlier report had it.
    const bool wantMuted = E.Muted.value_or(Before.Muted());
    if (E.ContentKnown && After.Muted() != wantMuted)
        return std::string("mute is ") + (After.Muted() ? "on" : "off") + ", the run left it " + (wantMuted ? "on" : "off");

    struct Want {
        const char* name;
        std::uint32_t moved;
    };
    // These hold whatever the bytes meant. The byte total is cut to the counter's width: 70000
    // bytes are expected to move it by 70000 - 65536 = 4464.
    std::vector<Want> wants = {{"bytes", static_cast<std::uint32_t>(E.Bytes & 0xFFFF)},
                               {"statusRequests", E.StatusRequests},
                               {"framingErrors", 0}};
    if (E.ContentKnown) {
        // Frames and codec streams both open a unit, so 9 frames and 2 streams expect 11. The
        // counters expected at 0 must not move at all when the run's content is known.
        for (const Want& w : std::initializer_list<Want>{{"frames", E.Frames},
                                                         {"codecStreams", E.CodecStreams},
                                                         {"unitsOpened", E.Frames + E.CodecStreams},
                                                         {"commits", E.Commits},
                                                         {"resets", E.Resets},
                                                         {"muteCommands", E.MuteCommands},
                                                         {"blockWrites", E.BlockWrites},
                                                         {"otherAddress", 0},
                                                         {"unknownCommand", 0},
                                                         {"badLayout", 0},
                                                         {"unpairedEscape", 0},
                                                         {"unknownKind", 0},
                                                         {"cutShort", 0},
                                                         {"escapeInCodec", 0},
                                                         {"strayBytes", 0},
                                                         {"tooLong", 0},
                                                         {"badState", 0},
                                                         {"badCodecWords", 0}})
            wants.push_back(w);
    }
    // Both sides are taken modulo 65536, as the report cannot tell more. The order of the list
    // decides which counter is named when several differ.
    for (const Want& w : wants) {
        const std::uint32_t moved = Moved(Before.Counter(w.name), After.Counter(w.name));
        if (moved != (w.moved & 0xFFFF))
            return std::string("counter ") + w.name + " moved by " + std::to_string(moved) + ", the run sent " +
                   std::to_string(w.moved & 0xFFFF);
    }
    return {};
}

} // namespace zuv
