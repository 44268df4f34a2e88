#pragma once
// A child of a window whose background is one plain colour can paint that colour under itself,
// in its own painter, and so cover its rectangle: when only children like it changed, the
// window then paints nothing under them (a painter and a fill fewer a frame). The picture is the
// same, the window's colour put down by the child instead of by the window.
//
// FollowParentFill sets Qt::WA_OpaquePaintEvent on the child while that holds: a window with
// neither a style sheet, translucency nor a system background turned off, and a solid, opaque
// background brush; a child with no style sheet and no background filled of its own. The child
// calls it when its palette or style changes and at each paint (a window's change reaches its
// children as one of those), and at each paint calls FillUnder first.

#include <QBrush>

class QPainter;
class QRect;
class QWidget;

namespace zuv {

// Brings the child's WA_OpaquePaintEvent up to date; when that turns it off, the window is
// asked to repaint under the child.
void FollowParentFill(QWidget& Child);

// With WA_OpaquePaintEvent set by FollowParentFill, fills Area with the window's background.
void FillUnder(const QWidget& Child, QPainter& Painter, const QRect& Area);

} // namespace zuv
