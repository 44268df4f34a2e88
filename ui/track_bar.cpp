#include "ui/track_bar.h"

#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace zuv {

namespace {
constexpr int KeyStep = 1;
constexpr int PageStep = 2;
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

QRect TTrackBar::HandleRect() const
{
    QStyleOptionSlider Option;
    initStyleOption(&Option);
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

} // namespace zuv
