#pragma once
// The panel's controls as plain values, for running the controller without a window.

#include "app/filter_demo.h"

#include <array>
#include <optional>
#include <string>

namespace zuv {

// Starts with the values the controls have before start-up: both sliders at 0, no response
// button checked, "Mute" and "Move It !" on the buttons, empty labels. The change rules are
// those of TFilterControls; before Bind no event runs, the values are only stored.
class TPlainControls final : public TFilterControls {
public:
    TPlainControls();
    ~TPlainControls() override;

    void Bind(TControlEvents& Events) override;

    int Position(TSlider Slider) const override;
    void SetPosition(TSlider Slider, int Value) override;

    std::optional<TResponseButton> Checked() const override;
    void Check(TResponseButton Button) override;

    std::string Caption(TToggleButton Button) const override;
    void SetCaption(TToggleButton Button, const std::string& Text) override;
    std::string Caption(TValueLabel Label) const override;
    void SetCaption(TValueLabel Label, const std::string& Text) override;

private:
    TControlEvents* FEvents = nullptr;
    std::array<int, 2> FPositions{0, 0};
    std::optional<TResponseButton> FChecked;
    std::array<std::string, 2> FButtonCaptions;
    std::array<std::string, 2> FLabelCaptions;
};

} // namespace zuv
