#pragma once
// The panel's plain controls with a record of every filter load that their events make: the
// setting that each load stands for, and the coefficients the design gives for it.

#include "app/filter_demo.h"
#include "app/plain_controls.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zuv::test {

using TCoeffList = std::array<std::int64_t, 5>; // B0 B1 B2 A1 A2

// One filter load as the controls stood when it was made.
struct TLoadSetting {
    int Cutoff = 0;    // position of tbCutoff
    int Resonance = 0; // position of tbRes
    TResponseButton Response = TResponseButton::rbLP;
};

// The coefficients of Setting: the note and resonance that the positions stand for, as the
// panel stores them (32-bit floats), designed by the design unit.
TCoeffList CoeffsFor(const TLoadSetting& Setting);

// TPlainControls in between the controller and its events. Each event that sends a filter
// (a slider change, a response change) is recorded before the controller runs it.
class TRecordingControls final : public TFilterControls, private TControlEvents {
public:
    void Bind(TControlEvents& Events) override;
    int Position(TSlider Slider) const override { return FPlain.Position(Slider); }
    void SetPosition(TSlider Slider, int Value) override { FPlain.SetPosition(Slider, Value); }
    std::optional<TResponseButton> Checked() const override { return FPlain.Checked(); }
    void Check(TResponseButton Button) override { FPlain.Check(Button); }
    std::string Caption(TToggleButton Button) const override { return FPlain.Caption(Button); }
    void SetCaption(TToggleButton Button, const std::string& Text) override { FPlain.SetCaption(Button, Text); }
    std::string Caption(TValueLabel Label) const override { return FPlain.Caption(Label); }
    void SetCaption(TValueLabel Label, const std::string& Text) override { FPlain.SetCaption(Label, Text); }

    // The loads made by events so far, oldest first (SendFilter called directly is not seen).
    // The first load of start-up runs before tbRes is set: the controller uses its own
    // resonance then, which the record (tbRes still at 0) does not show.
    const std::vector<TLoadSetting>& Loads() const { return FLoads; }

private:
    void tbCutoffChange(TSlider Sender) override;
    void rbLPClick(TResponseButton Sender) override;

    TPlainControls FPlain;
    TControlEvents* FEvents = nullptr;
    std::vector<TLoadSetting> FLoads;
};

} // namespace zuv::test
