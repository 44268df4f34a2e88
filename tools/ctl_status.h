#pragma once
// What zuv-ctl makes of the processor's status report (device/status_report.h): the report as
// text for people or as JSON for scripts, the panel setting its slot 0 was designed from, what
// changed between two reports, and the check of verify.

#include "design/filter_response.h"
#include "device/status_report.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zuv {

// A panel setting: the response and the slider positions whose design gives a coefficient set.
struct TPanelSetting {
    TFilterResponse Response = TFilterResponse::LowPass;
    int CutoffPosition = 0;
    int ResonancePosition = 0;
};

// The panel setting whose design is exactly Slot0 (B0 B1 B2 A1 A2), if there is one; the first
// in response, cutoff and resonance order where several give the same words.
std::optional<TPanelSetting> FindPanelSetting(const std::array<std::int32_t, 5>& Slot0);

// "low pass, note 80.0, resonance 0.20" (the panel's labels' precision).
std::string SettingText(const TPanelSetting& Setting);

// The report as lines of text, ending in a newline: slot 0 (with the panel setting, where one
// matches), mute, the counters, the codec registers written, the audio frames.
std::string StatusText(const TStatusReport& Report);

// The report as one JSON object on one line, ending in a newline: token, slot0 (five
// integers), muted, setting (response key, note, resonance; null when none matches), counters
// (name -> integer), codecs (two objects of register number -> value, the written ones),
// frames.
std::string StatusJson(const TStatusReport& Report);

// One line (without its newline) telling what changed from Before to Now: counters as "+n",
// slot 0, mute, codec registers; "no change" when nothing did.
std::string StatusChanges(const TStatusReport& Before, const TStatusReport& Now);

// What verify expects to have changed between the report Before (taken before the run's first
// operation) and the report After (the answer to verify's own request).
struct TVerifyExpectation {
    std::optional<std::array<std::int32_t, 5>> Slot0; // slot 0 as the run last loaded it
    std::optional<bool> Muted;                        // mute as the run last set it
    std::uint64_t Bytes = 0;                          // bytes the run wrote after Before's request, verify's own included
    // Slot 0, mute and the units and effects the run sent are unknown (not checked) when the
    // run sent bytes of its own (send) or raw block writes (write).
    bool ContentKnown = true;
    std::uint32_t Frames = 0, CodecStreams = 0, Commits = 0, Resets = 0, MuteCommands = 0, BlockWrites = 0;
    std::uint32_t StatusRequests = 0;
};

// Empty when After shows what Expect says; else one line naming the first field that differs,
// what was expected and what the report holds. Counters are compared as differences modulo
// 65536, as the report carries them.
std::string VerifyReport(const TVerifyExpectation& Expect, const TStatusReport& Before, const TStatusReport& After);

} // namespace zuv
