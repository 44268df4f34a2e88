/*
 * Stores the control values in small arrays indexed by enumerator and calls the bound events
 * synchronously, only when a slider position or the checked button really changes.
 */
#include "app/plain_controls.h"

namespace zuv {

namespace {

template <typename E>
constexpr std::size_t Index(E Value)
{
    return static_cast<std::size_t>(Value);
}

} // namespace

// The captions stand in the enumerator order of TToggleButton, btMute then btMove, as Index reads
// them.
TPlainControls::TPlainControls()
    : FButtonCaptions{std::string(CaptionMute), std::string(CaptionMove)}
{
}

TPlainControls::~TPlainControls() = default;

void TPlainControls::Bind(TControlEvents& Events)
{
    FEvents = &Events;
}

int TPlainControls::Position(TSlider Slider) const
{
    return FPositions[Index(Slider)];
}

void TPlainControls::SetPosition(TSlider Slider, int Value)
{
    const int position = ClampPosition(Slider, Value);
    // Compared after clamping: with tbCutoff at 1200, a request for 1500 runs no event.
    if (position == FPositions[Index(Slider)])
        return;
    // Stored before the event, whose handler reads the value back through Position.
    FPositions[Index(Slider)] = position;
    if (FEvents)
        FEvents->tbCutoffChange(Slider);
}

std::optional<TResponseButton> TPlainControls::Checked() const
{
    return FChecked;
}

void TPlainControls::Check(TResponseButton Button)
{
    // An empty FChecked equals no button, so even the first Check of rbLP runs the event.
    if (FChecked == Button)
        return;
    FChecked = Button;
    if (FEvents)
        FEvents->rbLPClick(Button);
}

std::string TPlainControls::Caption(TToggleButton Button) const
{
    return FButtonCaptions[Index(Button)];
}

void TPlainControls::SetCaption(TToggleButton Button, const std::string& Text)
{
    FButtonCaptions[Index(Button)] = Text;
}

std::string TPlainControls::Caption(TValueLabel Label) const
{
    return FLabelCaptions[Index(Label)];
}

void TPlainControls::SetCaption(TValueLabel Label, const std::string& Text)
{
    FLabelCaptions[Index(Label)] = Text;
}

} // namespace zuv
