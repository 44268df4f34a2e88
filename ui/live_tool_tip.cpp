#include "ui/live_tool_tip.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace zuv {

TLiveToolTip::TLiveToolTip(QObject* Parent) : QObject(Parent) {}

void TLiveToolTip::Watch(QWidget& Widget)
{
    Widget.installEventFilter(this);
}

bool TLiveToolTip::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::ToolTip && Watched->isWidgetType()) {
        FAskedBy = static_cast<QWidget*>(Watched);
        FAskedAt = static_cast<QHelpEvent*>(Event)->globalPos();
    }
    return QObject::eventFilter(Watched, Event); // the widget shows its tip as usual
}

void TLiveToolTip::Set(QWidget& Widget, const QString& Text)
{
    const QString Old = Widget.toolTip();
    if (Old == Text)
        return;
    Widget.setToolTip(Text);
    // The tip on the screen is Widget's when Widget asked last and the text is its old one.
    if (FAskedBy == &Widget && QToolTip::isVisible() && QToolTip::text() == Old)
        QToolTip::showText(FAskedAt, Text, &Widget);
}

} // namespace zuv
