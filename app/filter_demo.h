#pragma once
// The filter panel's controller: the filter settings, the sweep and the start-up sequence, and
// every change of them turned into a coefficient load into slot 0 of the processor.
// It runs without any window: it reads and writes its controls through TFilterControls, which
// the main window implements with real widgets and TPlainControls with plain values.

#include "design/coeffs.h"
#include "device/fpga_com_base.h"
#include "device/fpga_zuv.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace zuv {

enum class TSlider { tbCutoff, tbRes };
enum class TResponseButton { rbLP, rbHP, rbBP, rbBS };
enum class TToggleButton { btMute, btMove };
enum class TValueLabel { lbCut, lbRes };

// The operations that the controls run when their value changes.
class TControlEvents {
public:
    virtual ~TControlEvents() = default;
    virtual void tbCutoffChange(TSlider Sender) = 0;
    virtual void rbLPClick(TResponseButton Sender) = 0;
};

// The control values the controller reads and writes, with the controls' change rules.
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
    // Binds the controls and creates the 10 ms timer (running from creation). Sends nothing.
    explicit TfrmMain(TFilterControls& Controls);
    ~TfrmMain() override;

    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    // The start-up sequence for a port choice made by the caller (the port dialog, a test).
    void FormCreate(bool Confirmed, int Port);

    void ResetProcessor();
    void SendFilter();
    void tbCutoffChange(TSlider Sender) override;
    void rbLPClick(TResponseButton Sender) override;
    void btResetClick();
    void btMuteClick();
    void btMoveClick();
    void tmMainTimer();

    // State, for the window and for tests.
    bool Sweeping() const { return FSweeping; }
    float Cutoff() const { return FCutoff; }
    float Resonance() const { return FResonance; }
    std::int32_t FilterType() const { return FFilterType; }
    float SweepPos() const { return FSweepPos; }
    float SweepStep() const { return FSweepStep; }
    TFPGACOMBase* Link() { return FLink.get(); }
    TFPGAZUV* Processor() { return FProcessor.get(); }
    QTimer& tmMain() { return *FTimer; }

private:
    TFilterControls& FControls;
    std::unique_ptr<TFPGACOMBase> FLink;
    std::unique_ptr<TFPGAZUV> FProcessor;
    bool FSweeping = false;
    float FCutoff = 0.0f;
    float FResonance = 0.0f;
    std::int32_t FFilterType = 0;
    float FSweepPos = 0.0f;
    float FSweepStep = 0.0f;
    std::unique_ptr<QTimer> FTimer;
};

} // namespace zuv
