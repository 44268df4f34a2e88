/*
 * Turns each change of a control into one filter load: an event stores the new cutoff, resonance
 * or response, and SendFilter then designs and sends all three fields together. The toggle
 * captions double as state, as the mute setting is kept nowhere else in this class. FLink and
 * FProcessor appear only in FormCreate, so before it the sends are skipped.
 */
#include "app/filter_demo.h"

#include "app/panel_sequences.h"

#include <QTimer>

namespace zuv {

TfrmMain::TfrmMain(TFilterControls& Controls, TNumberText Numbers)
    : FControls(Controls)
    , FNumbers(std::move(Numbers))
    , FTimer(std::make_unique<QTimer>())
{
    FControls.Bind(*this);
    FTimer->setTimerType(Qt::PreciseTimer);
    FTimer->setInterval(MainTimerIntervalMs);
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { tmMainTimer(); });
}

// Defined here because the header only forward-declares QTimer, which unique_ptr must see whole to
// delete.
TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate(bool Confirmed, int Port)
{
    if (FLink)
        return;
    FLink = std::make_unique<TFPGACOMBase>();
    // Set before Open, so that a loss met by the start-up's own sends is reported too.
    FLink->FOnLost = [this] {
        if (FOnCaptionChange)
            FOnCaptionChange();
    };
    FLink->FOnReturn = [this] {
        PortReturned();
        if (FOnCaptionChange)
            FOnCaptionChange();
    };
    // The range test must precede the cast, which would turn 257 into port 1.
    if (Confirmed && Port >= 1 && Port <= 255)
        FLink->Open(static_cast<std::uint8_t>(Port)); // not examined: a closed link drops every send
    FProcessor = std::make_unique<TFPGAZUV>(*FLink);
    FProcessor->SetAddress(ProcessorAddress);
    SendPowerUp(*FProcessor); // InitCodecs, then ResetProcessor's reset block

    // Stored before the sliders move because load 1 already sends all three fields; otherwise it
    // would carry resonance 0 on a fresh panel.
    FCutoff = StartCutoff;
    FResonance = StartResonance;
    FFilterType = TFilterResponse::LowPass;
    // Each of these runs its control's event, which sends the filter: loads 1, 2 and 3 of the
    // StartUpLoads.
    FControls.SetPosition(TSlider::tbCutoff, CutoffPositionOf(FCutoff));
    FControls.SetPosition(TSlider::tbRes, ResonancePositionOf(FResonance));
    FControls.Check(TResponseButton::rbLP);
    SendFilter(); // load 4

    FSweepPos = SweepStartPos;
    FSweepStep = SweepStartStep;
    FSweeping = false;
    FTimer->stop();
}

std::string TfrmMain::WindowCaption() const
{
    if (!FLink)
        return MainCaption(TLinkState::NotConnected, 0);
    return MainCaption(FLink->State(), FLink->PortNumber());
}

void TfrmMain::ResetProcessor()
{
    if (FProcessor)
        SendResetBlock(*FProcessor);
}

void TfrmMain::SendFilter()
{
    if (FProcessor)
        SendFilterLoad(*FProcessor, FFilterType, FCutoff, FResonance);
}

void TfrmMain::tbCutoffChange(TSlider Sender)
{
    if (Sender == TSlider::tbCutoff)
        FCutoff = CutoffNoteAt(FControls.Position(TSlider::tbCutoff));
    else
        FResonance = ResonanceAt(FControls.Position(TSlider::tbRes));
    FControls.SetCaption(TValueLabel::lbCut, FNumbers.Fixed(FCutoff, LabelDecimals(TValueLabel::lbCut)));
    FControls.SetCaption(TValueLabel::lbRes, FNumbers.Fixed(FResonance, LabelDecimals(TValueLabel::lbRes)));
    SendFilter();
}

float TfrmMain::CutoffFrequency() const
{
    return DesignNoteHalf(FCutoff).f;
}

double TfrmMain::ResonanceQ() const
{
    return 1.0 / static_cast<double>(DesignResonanceHalf(FResonance).s);
}

void TfrmMain::rbLPClick(TResponseButton Sender)
{
    FFilterType = ResponseOf(Sender);
    SendFilter();
}

void TfrmMain::btResetClick()
{
    ResetProcessor();
    SendFilter();
}

void TfrmMain::btMuteClick()
{
    // The caption names what a click will do: "Mute" means the sound is on, so this click mutes
    // and the caption becomes "Unmute".
    const bool muted = FControls.Caption(TToggleButton::btMute) == CaptionMute;
    FControls.SetCaption(TToggleButton::btMute, std::string(muted ? CaptionUnmute : CaptionMute));
    if (FProcessor)
        FProcessor->SetMute(muted);
}

void TfrmMain::btMoveClick()
{
    const bool start = FControls.Caption(TToggleButton::btMove) == CaptionMove;
    FControls.SetCaption(TToggleButton::btMove, std::string(start ? CaptionStop : CaptionMove));
    FSweeping = start;
    if (FSweeping)
        FTimer->start();
    else
        FTimer->stop();
}

void TfrmMain::PortReturned()
{
    if (!FProcessor)
        return;
    SendPowerUp(*FProcessor);
    SendFilter();
    // Read back from the caption, so a click on the mute button while the port was lost takes
    // effect now.
    FProcessor->SetMute(FControls.Caption(TToggleButton::btMute) == CaptionUnmute);
}

// The position comes from FSweepPos and FSweepStep, not from the slider, so dragging the slider in
// mid-sweep does not divert the sweep.
void TfrmMain::tmMainTimer()
{
    if (!FSweeping)
        return;
    // The sweep moves the slider; the slider's change sets the cutoff and sends the filter.
    FControls.SetPosition(TSlider::tbCutoff, SweepTick(FSweepPos, FSweepStep));
}

} // namespace zuv
