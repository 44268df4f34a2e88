#pragma once
// The panel's main window frmMain: the controls of the filter controller, laid out at fixed
// places, each user action handed to the controller's matching operation. Creating the window
// runs the port choice and the controller's start-up before the window is first shown.
// The cutoff slider and its label carry the frequency in Hz that the design makes of the
// cutoff as their tip, the resonance slider and its label the Q; the tips follow the values.
// Enter (Return or the keypad's) on a focused push button clicks it, as Space does.

#include "app/filter_demo.h"
#include "app/number_text.h"
#include "ui/comselect.h"
#include "ui/paint_pacer.h"
#include "ui/radio_button.h"
#include "ui/track_bar.h"
#include "ui/live_label.h"
#include "ui/live_tool_tip.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zuv {

// The port choice made during the window's creation: given the presets (port 1, 115200 baud),
// returns whether a port was confirmed and leaves the chosen number in Port. The product uses
// SelectComPort, the port dialog.
using TPortChoice = std::function<bool(int& Port, int& Baud)>;

class TMainWindow : public QWidget, public TFilterControls {
    Q_OBJECT
public:
    // Lays out the controls, creates the controller, runs ChoosePort and the start-up with its
    // result. The window is not shown yet; it is centred when first shown. Its caption is the
    // controller's WindowCaption from then on, following it when the open port goes away.
    // Numbers gives the decimal separator of the value labels (the main routine reads the
    // user's as the program starts).
    explicit TMainWindow(TPortChoice ChoosePort = &SelectComPort,
                         TNumberText Numbers = TNumberText::FromUserLocale());
    ~TMainWindow() override;

    TfrmMain& Controller() { return *FController; }

    // TFilterControls, on the real widgets.
    void Bind(TControlEvents& Events) override;
    int Position(TSlider Slider) const override;
    void SetPosition(TSlider Slider, int Value) override;
    std::optional<TResponseButton> Checked() const override;
    void Check(TResponseButton Button) override;
    std::string Caption(TToggleButton Button) const override;
    void SetCaption(TToggleButton Button, const std::string& Text) override;
    std::string Caption(TValueLabel Label) const override;
    void SetCaption(TValueLabel Label, const std::string& Text) override;

    // Controls, in the form's declaration order.
    QPushButton btReset{this};
    QPushButton btMute{this};
    TTrackBar tbCutoff{this};
    TTrackBar tbRes{this};
    TRadioButton rbLP{this};
    TRadioButton rbHP{this};
    TRadioButton rbBP{this};
    TRadioButton rbBS{this};
    TLiveLabel lbCut{this};
    TLiveLabel lbRes{this};
    QLabel lbHdCut{this};
    QLabel lbHdRes{this};
    QPushButton btMove{this};

protected:
    // The first time: centres the window, frame included, on its screen.
    void showEvent(QShowEvent* Event) override;
    // Enter on the push buttons.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TTrackBar& Slider(TSlider Which);
    const TTrackBar& Slider(TSlider Which) const;
    TRadioButton& Radio(TResponseButton Which);
    const TRadioButton& Radio(TResponseButton Which) const;
    QPushButton& Toggle(TToggleButton Which);
    const QPushButton& Toggle(TToggleButton Which) const;
    QLabel& Label(TValueLabel Which);
    const QLabel& Label(TValueLabel Which) const;

    void LayOut();
    void Wire();
    void SliderReport(TSlider Which);
    void FollowValue(TValueLabel Which);
    void CentreOnScreen();

    TControlEvents* FEvents = nullptr;
    TNumberText FNumbers;
    TLiveToolTip FTips{this};
    std::unique_ptr<TfrmMain> FController;
    TPaintPacer FPacer{*this};
    bool FCentred = false;
    // The cutoff and the resonance that the value tips show now, bit for bit.
    std::optional<std::uint32_t> FTipCutoff;
    std::optional<std::uint32_t> FTipResonance;
};

} // namespace zuv
