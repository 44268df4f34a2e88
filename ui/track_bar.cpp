#include "ui/track_bar.h"

#include "ui/parent_fill.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace zuv {

namespace {
constexpr int KeyStep = 1;
constexpr int PageStep = 2;
// Room around the thumb that a style may paint beyond its rectangle (outline, the groove fill's
// last pixel, the focus frame).
constexpr int HandleMargin = 3;
} // namespace

TTrackBar::TTrackBar(QWidget* Parent) : QSlider(Qt::Vertical, Parent)
{
    setInvertedAppearance(true);
    setInvertedControls(true);
    setSingleStep(KeyStep);
    setPageStep(PageStep);
    setTickPosition(QSlider::NoTicks);
    setTracking(true);
}

QStyleOptionSlider& TTrackBar::Geometry() const
{
    // Orientation, inverted appearance and ticks change without an event to the slider.
    if (!FGeometryValid || FGeometryOrientation != orientation() || FGeometryInverted != invertedAppearance() ||
        FGeometryTicks != tickPosition()) {
        FGeometry = QStyleOptionSlider();
        initStyleOption(&FGeometry);
        FGeometryValid = true;
        FGeometryOrientation = orientation();
        FGeometryInverted = invertedAppearance();
        FGeometryTicks = tickPosition();
    }
    return FGeometry;
}

QRect TTrackBar::HandleRect() const
{
    QStyleOptionSlider& Option = Geometry();
    Option.sliderPosition = sliderPosition();
    Option.sliderValue = value();
    return style()->subControlRect(QStyle::CC_Slider, &Option, QStyle::SC_SliderHandle, this);
}

void TTrackBar::keyPressEvent(QKeyEvent* Event)
{
    const bool Plain = (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool Left = Event->key() == Qt::Key_Left;
    if (Plain && (Left || Event->key() == Qt::Key_Right)) {
        const bool TowardsTop = Left != (layoutDirection() == Qt::RightToLeft);
        triggerAction(TowardsTop ? SliderSingleStepSub : SliderSingleStepAdd);
        Event->accept();
        return;
    }
    QSlider::keyPressEvent(Event);
}

void TTrackBar::sliderChange(SliderChange Change)
{
    if (Change != SliderValueChange)
        FGeometryValid = false; // the range (or the steps) changed
    if (Change != SliderValueChange || !FShownHandle.isValid()) {
        QSlider::sliderChange(Change);
        FShownHandle = QRect();
        return;
    }
    const QRect Now = HandleRect();
    if (Now == FShownHandle)
        return;
    // The stretch from the thumb's old place to its new one, across the slider.
    const QRect Band = FShownHandle.united(Now);
    if (orientation() == Qt::Vertical)
        update(0, Band.top() - HandleMargin, width(), Band.height() + 2 * HandleMargin);
    else
        update(Band.left() - HandleMargin, 0, Band.width() + 2 * HandleMargin, height());
    FShownHandle = Now;
}

void TTrackBar::paintEvent(QPaintEvent* Event)
{
    // QSlider's own paint, in the one painter that also puts down the window's colour.
    FollowParentFill(*this);
    QPainter Painter(this);
    FillUnder(*this, Painter, Event->rect());
    QStyleOptionSlider Option;
    initStyleOption(&Option);
    Option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (tickPosition() != NoTicks)
        Option.subControls |= QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &Option, &Painter, this);
    FShownHandle = HandleRect();
}

void TTrackBar::resizeEvent(QResizeEvent* Event)
{
    FGeometryValid = false;
    QSlider::resizeEvent(Event);
}

void TTrackBar::changeEvent(QEvent* Event)
{
    // A style, a font, a direction, a palette or a state of its own: rare, and any of them may
    // move the thumb in some style.
    FGeometryValid = false;
    if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::StyleChange)
        FollowParentFill(*this);
    QSlider::changeEvent(Event);
}

} // namespace zuv
