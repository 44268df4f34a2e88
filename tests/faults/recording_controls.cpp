#include "tests/faults/recording_controls.h"

#include "design/coeffs.h"

namespace zuv::test {

TCoeffList CoeffsFor(const TLoadSetting& Setting)
{
    const auto note = static_cast<float>(120.0 - Setting.Cutoff / 10.0);
    const auto resonance = static_cast<float>(-(Setting.Resonance / 100.0));
    TBiquadCoeffs c;
    switch (Setting.Response) {
    case TResponseButton::rbLP: CalcLowPass(c, note, resonance); break;
    case TResponseButton::rbHP: CalcHighPass(c, note, resonance); break;
    case TResponseButton::rbBP: CalcBandPass(c, note, resonance); break;
    case TResponseButton::rbBS: CalcNotch(c, note, resonance); break;
    }
    return {c.B0, c.B1, c.B2, c.A1, c.A2};
}

void TRecordingControls::Bind(TControlEvents& Events)
{
    FEvents = &Events;
    FPlain.Bind(*this);
}

void TRecordingControls::tbCutoffChange(TSlider Sender)
{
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
