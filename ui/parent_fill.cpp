/*
 * Lets a child paint its window's plain background itself. FollowParentFill stores the test's
 * result in the child's opaque-paint attribute; FillUnder reads that attribute, then tests again
 * to get the window and its colour.
 */
#include "ui/parent_fill.h"

#include <QPainter>
#include <QWidget>

namespace zuv {

namespace {

const QWidget* PlainWindow(const QWidget& Child)
{
    const QWidget* Parent = Child.parentWidget();
    if (!Parent || !Parent->isWindow() || Child.autoFillBackground() || Child.testAttribute(Qt::WA_StyledBackground) ||
        Parent->testAttribute(Qt::WA_StyledBackground) || Parent->testAttribute(Qt::WA_TranslucentBackground) ||
        Parent->testAttribute(Qt::WA_NoSystemBackground) || Parent->testAttribute(Qt::WA_OpaquePaintEvent))
        return nullptr;
    // A gradient or texture varies across the window, so one colour could not reproduce it.
    const QBrush& Brush = Parent->palette().brush(Parent->backgroundRole());
    return Brush.style() == Qt::SolidPattern && Brush.isOpaque() ? Parent : nullptr;
}

} // namespace

void FollowParentFill(QWidget& Child)
{
    const bool Plain = PlainWindow(Child) != nullptr;
    // Without this return, a non-plain child calling at each paint would request another window
    // repaint every time.
    if (Plain == Child.testAttribute(Qt::WA_OpaquePaintEvent))
        return;
    Child.setAttribute(Qt::WA_OpaquePaintEvent, Plain);
    if (!Plain && Child.parentWidget())
        Child.parentWidget()->update(Child.geometry());
}

void FillUnder(const QWidget& Child, QPainter& Painter, const QRect& Area)
{
    if (!Child.testAttribute(Qt::WA_OpaquePaintEvent))
        return;
    if (const QWidget* Window = PlainWindow(Child))
        Painter.fillRect(Area, Window->palette().brush(Window->backgroundRole()).color());
}

} // namespace zuv
