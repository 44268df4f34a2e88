#pragma once
// A filter given as a response, a frequency in Hz and a quality factor Q, as the command-line
// tools take it (--response lp --hz 1000 --q 0.707): the note and the resonance the panel's
// design routine is given for it. They are the exact ones (FreqToNote, QToResonance), or with
// Grid the nearest steps of the panel's sliders (0.1 of a note from 0 to 120, 0.01 of
// resonance from -1 to 1), as the panel itself could be set.

#include "design/coeffs.h"
#include "design/filter_response.h"

#include <optional>
#include <string>
#include <string_view>

namespace zuv {

struct TEngineeringSetting {
    TFilterResponse Response = TFilterResponse::LowPass;
    float Note = 0;
    float Resonance = 0;
    std::string Said; // one line for standard error: the note and the resonance designed
};

// Reads the three values as given on a command line. Empty with the one-line reason in Error
// for an unknown response, or a frequency or Q that is not a positive decimal number.
std::optional<TEngineeringSetting> EngineeringSetting(std::string_view Response, std::string_view Hz,
                                                      std::string_view Q, bool Grid, std::string& Error);

// The coefficients the panel's design routine gives for the setting.
TBiquadCoeffs DesignSetting(const TEngineeringSetting& Setting);

} // namespace zuv
