#pragma once
// The filter panel's controller: the filter settings, the sweep and the start-up sequence, and
// every change of them turned into a coefficient load into slot 0 of the processor.
// It runs without any window: it reads and writes its controls through TFilterControls, which
// the main window implements with real widgets and TPlainControls with plain values.

#include "app/control_rules.h"
#include "app/number_text.h"
#include "design/filter_response.h"
#include "device/fpga_com_base.h"
#include "device/fpga_zuv.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace zuv {

// TSlider, TResponseButton, TToggleButton, TValueLabel, the slider ranges and the captions
// are in app/control_rules.h.

// ProcessorAddress, FilterSlot and ResetBlockWords are in device/fpga_zuv.h, the start-up
// setting and the sweep in design/panel_grid.h.
inline constexpr int MainTimerIntervalMs = SweepTickMs;

// The operations that the controls run when their value changes.
class TControlEvents {
public:
    virtual ~TControlEvents() = default;
    virtual void tbCutoffChange(TSlider Sender) = 0;
    virtual void rbLPClick(TResponseButton Sender) = 0;
};

// The control values the controller reads and writes, with the controls' change rules.
// A window implements it with its widgets: a slider whose range is SliderRange and that
// signals only on a change (as a QSlider does), connected so that the change runs
// Events.tbCutoffChange(Slider) synchronously; auto-exclusive response buttons whose change
// to checked runs Events.rbLPClick(Button) synchronously; captions and labels as plain texts.
// TPlainControls (app/plain_controls.h) is the plain-value implementation.
class TFilterControls {
public:
    virtual ~TFilterControls() = default;

    // Called once by the controller's constructor: from then on the controls run Events'
    // operations as their change rules say.
    virtual void Bind(TControlEvents& Events) = 0;

    virtual int Position(TSlider Slider) const = 0;
    // Clamps Value to the slider's range (tbCutoff 0..1200, tbRes -100..100). Unchanged:
    // nothing. Otherwise stores it and runs tbCutoffChange(Slider) before returning.
    virtual void SetPosition(TSlider Slider, int Value) = 0;

    virtual std::optional<TResponseButton> Checked() const = 0;
    // When Button is not checked: makes it the only checked one, then runs rbLPClick(Button)
    // before returning. Checking the checked button does nothing.
    virtual void Check(TResponseButton Button) = 0;

    virtual std::string Caption(TToggleButton Button) const = 0; // plain value
    virtual void SetCaption(TToggleButton Button, const std::string& Text) = 0;
    virtual std::string Caption(TValueLabel Label) const = 0;
    virtual void SetCaption(TValueLabel Label, const std::string& Text) = 0;
};

class TfrmMain : public TControlEvents {
public:
    // Binds the controls and creates the 10 ms timer (a precise QTimer on the calling thread).
    // A tick does nothing unless a sweep runs, so the timer runs only while one does: an idle
    // panel does not wake up a hundred times a second for nothing. Numbers gives the
    // decimal separator of the value labels, by default the user's, read here. Sends nothing.
    explicit TfrmMain(TFilterControls& Controls, TNumberText Numbers = TNumberText::FromUserLocale());
    ~TfrmMain() override;

    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    // The start-up sequence for a port choice made by the caller (the port dialog, a test):
    // opens COM<Port> when Confirmed (a Port outside 1..255 is not opened), sets up the codecs,
    // resets the processor and loads the default filter. A port that cannot be opened is not
    // reported; everything then runs the same and nothing reaches a device. Runs once; a later
    // call does nothing. Before it, the operations below keep their state but send nothing.
    void FormCreate(bool Confirmed, int Port);

    void ResetProcessor();
    void SendFilter();
    void tbCutoffChange(TSlider Sender) override;
    void rbLPClick(TResponseButton Sender) override;
    void btResetClick();
    void btMuteClick();
    void btMoveClick();
    void tmMainTimer();
    // The link has opened the lost port again: what a device that has just been powered needs.
    void PortReturned();

    // The main window's caption for the state of the link (MainCaption): "(not connected)"
    // before start-up, after a cancelled choice and after an open that failed; "(COMn lost)"
    // once the open port has gone. Never fails.
    std::string WindowCaption() const;
    // Optional: called when WindowCaption changes after start-up: the open port went away
    // (from inside the send or the poll that found it), or came back.
    //
    // A port that went away is watched by the link; when the same device is back under the
    // same number, the link opens it again and the controller sends the start-up anew (both
    // codec set-ups, the reset block), then the current setting and the current mute state;
    // a running sweep goes on. While the port is lost, every operation works on the state and
    // the controls as ever; nothing is kept to be sent later.
    std::function<void()> FOnCaptionChange;

    // State, for the window and for tests.
    bool Sweeping() const { return FSweeping; }
    float Cutoff() const { return FCutoff; }
    float Resonance() const { return FResonance; }
    // What the design makes of them: the frequency in Hz of the (limited) cutoff note, and the
    // quality factor Q = 1/s of the (limited) resonance, 0.1 to 10. Never fail.
    float CutoffFrequency() const;
    double ResonanceQ() const;
    // The response type code 0..3 (FFilterType) and the response it stands for.
    std::int32_t FilterType() const { return static_cast<std::int32_t>(FFilterType); }
    TFilterResponse Response() const { return FFilterType; }
    float SweepPos() const { return FSweepPos; }
    float SweepStep() const { return FSweepStep; }
    TFPGACOMBase* Link() { return FLink.get(); }
    TFPGAZUV* Processor() { return FProcessor.get(); }
    QTimer& tmMain() { return *FTimer; }

private:
    TFilterControls& FControls;
    TNumberText FNumbers;
    std::unique_ptr<TFPGACOMBase> FLink;
    std::unique_ptr<TFPGAZUV> FProcessor;
    bool FSweeping = false;
    float FCutoff = 0.0f;
    float FResonance = 0.0f;
    TFilterResponse FFilterType = TFilterResponse::LowPass; // its value is the type code
    float FSweepPos = 0.0f;
    float FSweepStep = 0.0f;
    std::unique_ptr<QTimer> FTimer;
};

} // namespace zuv
