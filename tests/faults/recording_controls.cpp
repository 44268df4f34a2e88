/*
 * Slider and response events from the plain controls land here, append the current setting to
 * FLoads, then go on to the bound controller.
 */
#include "tests/faults/recording_controls.h"

#include "design/filter_response.h"
#include "design/panel_grid.h"

namespace zuv::test {

TCoeffList CoeffsFor(const TLoadSetting& Setting)
{
    const TBiquadCoeffs c =
        Design(ResponseOf(Setting.Response), CutoffNoteAt(Setting.Cutoff), ResonanceAt(Setting.Resonance));
    return {c.B0, c.B1, c.B2, c.A1, c.A2};
}

void TRecordingControls::Bind(TControlEvents& Events)
{
    FEvents = &Events;
    // FEvents must be set by now: the handlers call through it without a null check.
    FPlain.Bind(*this);
}

void TRecordingControls::tbCutoffChange(TSlider Sender)
{
    // With no response checked, the load counts as rbLP.
    FLoads.push_back({FPlain.Position(TSlider::tbCutoff), FPlain.Position(TSlider::tbRes),
                      FPlain.Checked().value_or(TResponseButton::rbLP)});
    FEvents->tbCutoffChange(Sender);
}

void TRecordingControls::rbLPClick(TResponseButton Sender)
{
    FLoads.push_back({FPlain.Position(TSlider::tbCutoff), FPlain.Position(TSlider::tbRes), Sender});
    FEvents->rbLPClick(Sender);
}

} // namespace zuv::test
