#pragma once
// The panel's controls as the controller sees them: which controls there are, the slider
// ranges, the clamping of a position, the response each response button selects and the
// toggle and window captions. Shared by the plain-value controls and the window, so that each rule is
// stated once. The slider scales themselves are in design/panel_grid.h, the responses in
// design/filter_response.h.

#include "design/filter_response.h"
#include "design/panel_grid.h"
#include "device/fpga_com_base.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuv {

enum class TSlider { tbCutoff, tbRes };
enum class TResponseButton { rbLP, rbHP, rbBP, rbBS };
enum class TToggleButton { btMute, btMove };
enum class TValueLabel { lbCut, lbRes };

struct TSliderRange {
    int Min;
    int Max;
};

// tbCutoff 0..1200 (tenths of a note, 0 at the top = note 120); tbRes -100..100.
constexpr TSliderRange SliderRange(TSlider Slider)
{
    return Slider == TSlider::tbCutoff ? TSliderRange{CutoffPositionMin, CutoffPositionMax}
                                       : TSliderRange{ResonancePositionMin, ResonancePositionMax};
}

// Value limited to the slider's range.
constexpr int ClampPosition(TSlider Slider, int Value)
{
    const TSliderRange r = SliderRange(Slider);
    return std::clamp(Value, r.Min, r.Max);
}

// The response a button selects: its type code is what rbLPClick stores in FFilterType, and
// its display name is the button's caption. The only place that maps buttons to responses.
constexpr TFilterResponse ResponseOf(TResponseButton Button)
{
    switch (Button) {
    case TResponseButton::rbLP: return TFilterResponse::LowPass;
    case TResponseButton::rbHP: return TFilterResponse::HighPass;
    case TResponseButton::rbBP: return TFilterResponse::BandPass;
    case TResponseButton::rbBS: return TFilterResponse::Notch;
    }
    return TFilterResponse::LowPass; // not reached: the switch names every button
}

// The main window's caption while a port is open; with none open, or once the open port has
// gone, it says so in brackets (MainCaption).
inline constexpr std::string_view CaptionMain = "ZUV Filter Demo";

// "ZUV Filter Demo" while Connected, "ZUV Filter Demo (not connected)" while NotConnected,
// "ZUV Filter Demo (COMn lost)" with n = Port once Lost.
inline std::string MainCaption(TLinkState State, std::uint8_t Port)
{
    switch (State) {
    case TLinkState::Connected: return std::string(CaptionMain);
    case TLinkState::NotConnected: return std::string(CaptionMain) + " (not connected)";
    case TLinkState::Lost: return std::string(CaptionMain) + " (COM" + std::to_string(Port) + " lost)";
    }
    return std::string(CaptionMain); // not reached: the switch names every state
}

inline constexpr std::string_view CaptionMute = "Mute";
inline constexpr std::string_view CaptionUnmute = "Unmute";
inline constexpr std::string_view CaptionMove = "Move It !";
inline constexpr std::string_view CaptionStop = "Stop";

// Decimals of the value labels: lbCut "%.1f", lbRes "%.2f".
constexpr int LabelDecimals(TValueLabel Label)
{
    return Label == TValueLabel::lbCut ? 1 : 2;
}

} // namespace zuv
