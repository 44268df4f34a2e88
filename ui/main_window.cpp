#include "ui/main_window.h"

#include "device/fpga_com_base.h"

#include <QKeyEvent>
#include <QScreen>

#include <algorithm>
#include <array>
#include <bit>

namespace zuv {

namespace {

constexpr QSize ClientSize{264, 239};
constexpr int PresetPort = 1;
constexpr int CutoffTipDecimals = 1; // 16.4 Hz to 16744.1 Hz
constexpr int QTipDecimals = 3;      // 0.100 to 10.000

// What the three buttons do; their captions are the toggles' state and stay as they are.
constexpr const char* ResetTip = "Sends the reset block (five words written from register 0),\n"
                                 "then the filter as it is set now";
constexpr const char* MuteTip = "Mutes the processor's output; pressed again, unmutes it";
// The response buttons, top to bottom: each one's object name and top edge. Its caption is the
// display name of the response it selects (ResponseOf). Every button is in it, once.
struct TRadioLayout {
    TResponseButton Which;
    const char* Name;
    int Top;
};
constexpr std::array<TRadioLayout, 4> RadioLayouts{{
    {TResponseButton::rbLP, "rbLP", 79},
    {TResponseButton::rbHP, "rbHP", 114},
    {TResponseButton::rbBP, "rbBP", 149},
    {TResponseButton::rbBS, "rbBS", 184},
}};
static_assert(RadioLayouts.size() == FilterResponseCount, "one response button for each response");

// The widget of a response button, of the window or of its const view.
template <typename TWindow> auto& RadioOf(TWindow& Window, TResponseButton Which)
{
    switch (Which) {
    case TResponseButton::rbLP: return Window.rbLP;
    case TResponseButton::rbHP: return Window.rbHP;
    case TResponseButton::rbBP: return Window.rbBP;
    case TResponseButton::rbBS: break;
    }
    return Window.rbBS;
}

constexpr const char* MoveTip = "Starts the sweep: the cutoff moves up and down by itself.\n"
                                "Pressed again (Stop), halts it where it is";

// The designed place of a control; with a face wider than the one it was drawn for, a caption
// may need more room, which the control then takes to its right and below, keeping its place.
void Place(QWidget& Control, const QRect& Designed, QSize Needed = {})
{
    Control.setGeometry(Designed.x(), Designed.y(), std::max(Designed.width(), Needed.width()),
                        std::max(Designed.height(), Needed.height()));
}

QSize TextRoom(const QLabel& Label, std::initializer_list<const char*> Texts)
{
    int Width = 0;
    for (const char* Text : Texts)
        Width = std::max(Width, Label.fontMetrics().horizontalAdvance(QString::fromLatin1(Text)) + 1);
    return {Width, Label.fontMetrics().height()};
}

} // namespace

TMainWindow::TMainWindow(TPortChoice ChoosePort, TNumberText Numbers) : FNumbers(std::move(Numbers))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromUtf8(CaptionMain.data(), static_cast<qsizetype>(CaptionMain.size())));
    LayOut();
    Wire();

    FController = std::make_unique<TfrmMain>(*this, FNumbers);

    int Port = PresetPort;
    int Baud = LinkBaudRate;
    const bool Confirmed = ChoosePort ? ChoosePort(Port, Baud) : false;
    // The caption tells whether the panel reaches a port: open, none, or gone since.
    FController->FOnCaptionChange = [this] { setWindowTitle(QString::fromStdString(FController->WindowCaption())); };
    FController->FormCreate(Confirmed, Port);
    setWindowTitle(QString::fromStdString(FController->WindowCaption()));
}

TMainWindow::~TMainWindow()
{
    FEvents = nullptr;
    FController.reset();
}

void TMainWindow::LayOut()
{
    resize(ClientSize);

    btReset.setObjectName(QStringLiteral("btReset"));
    btReset.setText(QStringLiteral("Reset"));
    Place(btReset, {8, 8, 75, 25});
    btReset.setToolTip(QString::fromLatin1(ResetTip));
    btMute.setObjectName(QStringLiteral("btMute"));
    btMute.setText(QString::fromLatin1(CaptionMute.data(), CaptionMute.size()));
    Place(btMute, {89, 8, 75, 25});
    btMute.setToolTip(QString::fromLatin1(MuteTip));

    tbCutoff.setObjectName(QStringLiteral("tbCutoff"));
    tbCutoff.setRange(SliderRange(TSlider::tbCutoff).Min, SliderRange(TSlider::tbCutoff).Max);
    tbCutoff.setValue(0);
    Place(tbCutoff, {52, 66, 22, 150});
    tbRes.setObjectName(QStringLiteral("tbRes"));
    tbRes.setRange(SliderRange(TSlider::tbRes).Min, SliderRange(TSlider::tbRes).Max);
    tbRes.setValue(0);
    Place(tbRes, {104, 64, 22, 150});

    for (const TRadioLayout& L : RadioLayouts) {
        TRadioButton& Button = Radio(L.Which);
        const std::string_view Caption = ResponseName(ResponseOf(L.Which));
        Button.setObjectName(QString::fromLatin1(L.Name));
        Button.setText(QString::fromLatin1(Caption.data(), static_cast<qsizetype>(Caption.size())));
        Place(Button, {160, L.Top, 73, 17}, Button.sizeHint());
        Button.FixTabStops();
    }

    lbCut.setObjectName(QStringLiteral("lbCut"));
    lbCut.setText(QStringLiteral("0,0"));
    Place(lbCut, {52, 218, 31, 13}, TextRoom(lbCut, {"120.0", "100.0"}));
    lbRes.setObjectName(QStringLiteral("lbRes"));
    lbRes.setText(QStringLiteral("0,00"));
    Place(lbRes, {104, 218, 31, 13}, TextRoom(lbRes, {"-1.00", "-0.99"}));
    lbHdCut.setObjectName(QStringLiteral("lbHdCut"));
    lbHdCut.setText(QStringLiteral("Cutoff"));
    Place(lbHdCut, {52, 47, 31, 13}, TextRoom(lbHdCut, {"Cutoff"}));
    lbHdRes.setObjectName(QStringLiteral("lbHdRes"));
    lbHdRes.setText(QStringLiteral("Res"));
    Place(lbHdRes, {104, 45, 18, 13}, TextRoom(lbHdRes, {"Res"}));
    for (QLabel* L : std::initializer_list<QLabel*>{&lbCut, &lbRes, &lbHdCut, &lbHdRes}) {
        L->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        L->setTextFormat(Qt::PlainText);
        // A new caption fits the room given above, so it never asks the window to lay out anew.
        L->setFixedSize(L->size());
    }

    btMove.setObjectName(QStringLiteral("btMove"));
    btMove.setText(QString::fromLatin1(CaptionMove.data(), CaptionMove.size()));
    Place(btMove, {181, 8, 75, 25});
    btMove.setToolTip(QString::fromLatin1(MoveTip));

    const std::array<QWidget*, 9> TabOrder{&btReset, &btMute, &tbCutoff, &tbRes, &rbLP,
                                           &rbHP,    &rbBP,   &rbBS,     &btMove};
    for (std::size_t i = 0; i + 1 < TabOrder.size(); ++i)
        setTabOrder(TabOrder[i], TabOrder[i + 1]);
}

void TMainWindow::Wire()
{
    connect(&btReset, &QPushButton::clicked, this, [this] { FController->btResetClick(); });
    connect(&btMute, &QPushButton::clicked, this, [this] { FController->btMuteClick(); });
    connect(&btMove, &QPushButton::clicked, this, [this] { FController->btMoveClick(); });
    for (QPushButton* Button : {&btReset, &btMute, &btMove})
        Button->installEventFilter(this);
    for (QWidget* Shown : std::initializer_list<QWidget*>{&tbCutoff, &lbCut, &tbRes, &lbRes})
        FTips.Watch(*Shown);

    for (TSlider Which : {TSlider::tbCutoff, TSlider::tbRes}) {
        TTrackBar& Bar = Slider(Which);
        // A real change arrives once, as valueChanged.
        connect(&Bar, &QSlider::valueChanged, this, [this, Which] { SliderReport(Which); });
        // Reports that leave the position as it is: an action that moved nothing (Home at
        // the top, an arrow at the end) and the end of a drag.
        connect(&Bar, &QSlider::actionTriggered, this, [this, Which, &Bar] {
            if (Bar.sliderPosition() == Bar.value())
                SliderReport(Which);
        });
        connect(&Bar, &QSlider::sliderReleased, this, [this, Which] { SliderReport(Which); });
    }

    for (const TRadioLayout& L : RadioLayouts) {
        connect(&Radio(L.Which), &QAbstractButton::toggled, this, [this, Which = L.Which](bool On) {
            if (On && FEvents)
                FEvents->rbLPClick(Which);
        });
    }
}

void TMainWindow::SliderReport(TSlider Which)
{
    FPacer.Changed();
    if (FEvents)
        FEvents->tbCutoffChange(Which);
}

bool TMainWindow::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress && (Watched == &btReset || Watched == &btMute || Watched == &btMove)) {
        const auto* Key = static_cast<const QKeyEvent*>(Event);
        const bool Enter = Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter;
        if (Enter && (Key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // One click a press, as Space gives one a press and release: a held key does not repeat.
            if (!Key->isAutoRepeat())
                static_cast<QPushButton*>(Watched)->click();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TMainWindow::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    if (!FCentred) {
        FCentred = true;
        CentreOnScreen();
    }
}

void TMainWindow::CentreOnScreen()
{
    const QScreen* Screen = screen();
    if (!Screen)
        return;
    QRect Frame = frameGeometry();
    Frame.moveCenter(Screen->availableGeometry().center());
    move(Frame.topLeft());
}

void TMainWindow::Bind(TControlEvents& Events)
{
    FEvents = &Events;
}

TTrackBar& TMainWindow::Slider(TSlider Which)
{
    return Which == TSlider::tbCutoff ? tbCutoff : tbRes;
}

const TTrackBar& TMainWindow::Slider(TSlider Which) const
{
    return Which == TSlider::tbCutoff ? tbCutoff : tbRes;
}

TRadioButton& TMainWindow::Radio(TResponseButton Which)
{
    return RadioOf(*this, Which);
}

const TRadioButton& TMainWindow::Radio(TResponseButton Which) const
{
    return RadioOf(*this, Which);
}

QPushButton& TMainWindow::Toggle(TToggleButton Which)
{
    return Which == TToggleButton::btMute ? btMute : btMove;
}

const QPushButton& TMainWindow::Toggle(TToggleButton Which) const
{
    return Which == TToggleButton::btMute ? btMute : btMove;
}

QLabel& TMainWindow::Label(TValueLabel Which)
{
    return Which == TValueLabel::lbCut ? lbCut : lbRes;
}

const QLabel& TMainWindow::Label(TValueLabel Which) const
{
    return Which == TValueLabel::lbCut ? lbCut : lbRes;
}

int TMainWindow::Position(TSlider Which) const
{
    return Slider(Which).value();
}

void TMainWindow::SetPosition(TSlider Which, int Value)
{
    // The slider clamps to its range and reports only a change (as valueChanged).
    Slider(Which).setValue(Value);
}

std::optional<TResponseButton> TMainWindow::Checked() const
{
    for (const TRadioLayout& L : RadioLayouts)
        if (Radio(L.Which).isChecked())
            return L.Which;
    return std::nullopt;
}

void TMainWindow::Check(TResponseButton Which)
{
    // Checking the checked button emits nothing; otherwise toggled(true) runs rbLPClick.
    Radio(Which).setChecked(true);
}

std::string TMainWindow::Caption(TToggleButton Which) const
{
    return Toggle(Which).text().toStdString();
}

void TMainWindow::SetCaption(TToggleButton Which, const std::string& Text)
{
    Toggle(Which).setText(QString::fromStdString(Text));
}

std::string TMainWindow::Caption(TValueLabel Which) const
{
    return Label(Which).text().toStdString();
}

void TMainWindow::SetCaption(TValueLabel Which, const std::string& Text)
{
    Label(Which).setText(QString::fromStdString(Text));
    FollowValue(Which);
}

// The controller sets a value label each time it takes the value from its slider; the tips
// are made anew only for a value they do not show yet (a sweep leaves the resonance as it is).
void TMainWindow::FollowValue(TValueLabel Which)
{
    if (!FController)
        return;
    const bool Cutoff = Which == TValueLabel::lbCut;
    std::optional<std::uint32_t>& Shown = Cutoff ? FTipCutoff : FTipResonance;
    const auto Value = std::bit_cast<std::uint32_t>(Cutoff ? FController->Cutoff() : FController->Resonance());
    if (Shown == Value)
        return;
    Shown = Value;
    const QString Tip = QString::fromStdString(
        Cutoff ? FNumbers.Fixed(FController->CutoffFrequency(), CutoffTipDecimals) + " Hz"
               : "Q = " + FNumbers.Fixed(FController->ResonanceQ(), QTipDecimals));
    FTips.Set(Label(Which), Tip);
    FTips.Set(Cutoff ? static_cast<QWidget&>(tbCutoff) : tbRes, Tip);
}

} // namespace zuv
