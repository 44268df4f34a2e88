#include "app/filter_demo.h"

#include <QTimer>

#include <cmath>
#include <limits>

namespace zuv {

namespace {

// The reset block, written from register 0. The processor takes these five words as the
// set-up of its working state; their meaning is its own.
constexpr std::uint32_t ResetWords[] = {0x10000000, 0x10110800, 0x10221000, 0x10331800, 0x01000000};

constexpr float StartCutoff = 80.0f;
constexpr float StartResonance = 0.2f;
constexpr float StartSweepPos = 70.0f;
constexpr float StartSweepStep = 0.3f;
constexpr double SweepTop = 110.0;
constexpr double SweepBottom = 10.0;

// Truncation toward zero; the arguments here are always well inside the int range.
int Trunc(double X)
{
    if (!(X > static_cast<double>(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    if (!(X < static_cast<double>(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return static_cast<int>(X);
}

} // namespace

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

TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate(bool Confirmed, int Port)
{
    if (FLink)
        return;
    FLink = std::make_unique<TFPGACOMBase>();
    if (Confirmed && Port >= 1 && Port <= 255)
        FLink->Open(static_cast<std::uint8_t>(Port)); // not examined: a closed link drops every send
    FProcessor = std::make_unique<TFPGAZUV>(*FLink);
    FProcessor->SetAddress(ProcessorAddress);
    FProcessor->InitCodecs();
    ResetProcessor();

    FCutoff = StartCutoff;
    FResonance = StartResonance;
    FFilterType = 0;
    // Each of these runs its control's event, which sends the filter: loads 1, 2 and 3.
    FControls.SetPosition(TSlider::tbCutoff, Trunc(1200.0 - static_cast<double>(FCutoff) * 10.0));
    FControls.SetPosition(TSlider::tbRes, Trunc(-(static_cast<double>(FResonance) * 100.0)));
    FControls.Check(TResponseButton::rbLP);
    SendFilter(); // load 4

    FSweepPos = StartSweepPos;
    FSweepStep = StartSweepStep;
    FSweeping = false;
    FTimer->stop();
}

void TfrmMain::ResetProcessor()
{
    if (!FProcessor)
        return;
    FProcessor->BeginWrite(0);
    for (std::uint32_t word : ResetWords)
        FProcessor->WriteLongWord(word);
    FProcessor->EndWrite();
}

void TfrmMain::SendFilter()
{
    if (!FProcessor)
        return;
    TBiquadCoeffs coeffs;
    switch (FFilterType) {
    case 1:
        CalcHighPass(coeffs, FCutoff, FResonance);
        break;
    case 2:
        CalcBandPass(coeffs, FCutoff, FResonance);
        break;
    case 3:
        CalcNotch(coeffs, FCutoff, FResonance);
        break;
    default:
        CalcLowPass(coeffs, FCutoff, FResonance);
        break;
    }
    FProcessor->LoadFilter(FilterSlot, coeffs);
}

void TfrmMain::tbCutoffChange(TSlider Sender)
{
    if (Sender == TSlider::tbCutoff)
        FCutoff = static_cast<float>(120.0 - FControls.Position(TSlider::tbCutoff) / 10.0);
    else
        FResonance = static_cast<float>(-(FControls.Position(TSlider::tbRes) / 100.0));
    FControls.SetCaption(TValueLabel::lbCut, FNumbers.Fixed(FCutoff, LabelDecimals(TValueLabel::lbCut)));
    FControls.SetCaption(TValueLabel::lbRes, FNumbers.Fixed(FResonance, LabelDecimals(TValueLabel::lbRes)));
    SendFilter();
}

void TfrmMain::rbLPClick(TResponseButton Sender)
{
    switch (Sender) {
    case TResponseButton::rbLP:
        FFilterType = 0;
        break;
    case TResponseButton::rbHP:
        FFilterType = 1;
        break;
    case TResponseButton::rbBP:
        FFilterType = 2;
        break;
    case TResponseButton::rbBS:
        FFilterType = 3;
        break;
    }
    SendFilter();
}

void TfrmMain::btResetClick()
{
    ResetProcessor();
    SendFilter();
}

void TfrmMain::btMuteClick()
{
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

void TfrmMain::tmMainTimer()
{
    if (!FSweeping)
        return;
    // Both turn tests look at the position before this tick's step, in this order.
    if (FSweepPos > SweepTop)
        FSweepStep = -FSweepStep;
    if (!(FSweepPos >= SweepBottom))
        FSweepStep = -FSweepStep;
    FSweepPos = static_cast<float>(static_cast<double>(FSweepPos) + static_cast<double>(FSweepStep));
    // The sweep moves the slider; the slider's change sets the cutoff and sends the filter.
    FControls.SetPosition(TSlider::tbCutoff, Trunc(1200.0 - static_cast<double>(FSweepPos) * 10.0));
}

} // namespace zuv
