/*
 * Paints short numeric captions from cached characters and cached pair distances, and hands
 * everything else to QLabel. Each paint first checks the label's settings and its text, then walks
 * the caption, filling the two caches as new characters and pairs turn up. Both caches hold for
 * one font and are emptied when it changes.
 */
#include "ui/live_label.h"

#include "ui/parent_fill.h"

#include <QEvent>
#include <QPaintEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace zuv {

namespace {
constexpr QStringView NumberChars = u"0123456789+-.,";
} // namespace

TLiveLabel::TLiveLabel(QWidget* Parent) : QLabel(Parent) {}

// A fresh QLabel fails this test, as it starts with automatic text format and vertical centring;
// the owner must set plain text and top left alignment to get the cached drawing.
bool TLiveLabel::PlainCase() const
{
    return isEnabled() && textFormat() == Qt::PlainText && frameShape() == QFrame::NoFrame && margin() == 0 &&
           indent() <= 0 && !wordWrap() && alignment() == (Qt::AlignLeft | Qt::AlignTop) &&
           !testAttribute(Qt::WA_StyleSheetTarget) && layoutDirection() == Qt::LeftToRight;
}

bool TLiveLabel::NumberCaption(const QString& Text)
{
    for (QChar C : Text)
        if (!NumberChars.contains(C))
            return false;
    return !Text.isEmpty();
}

void TLiveLabel::paintEvent(QPaintEvent* Event)
{
    FollowParentFill(*this);
    const QString Caption = text();
    if (!PlainCase() || !NumberCaption(Caption)) {
        // Qt does not erase the background of an opaque widget, so it is filled here. The inner
        // block ends this painter before QLabel opens its own on the same widget.
        if (testAttribute(Qt::WA_OpaquePaintEvent)) {
            QPainter Under(this);
            FillUnder(*this, Under, Event->rect());
        }
        QLabel::paintEvent(Event);
        return;
    }
    QPainter Painter(this);
    FillUnder(*this, Painter, Event->rect());
    Painter.setFont(font());
    Painter.setPen(palette().color(foregroundRole()));
    QPointF At = contentsRect().topLeft();
    for (qsizetype i = 0; i < Caption.size(); ++i) {
        const QChar C = Caption[i];
        auto Found = FLaidOut.find(C);
        if (Found == FLaidOut.end()) {
            QStaticText Laid{QString(C)};
            Laid.setTextFormat(Qt::PlainText);
            Found = FLaidOut.insert(C, Laid);
        }
        Painter.drawStaticText(At, *Found);
        if (i + 1 < Caption.size())
            At.rx() += Step(C, Caption[i + 1]);
    }
}

qreal TLiveLabel::Step(QChar From, QChar To)
{
    // The order of the pair counts: "12" gives 0x00310032 and "21" gives 0x00320031.
    const quint32 Key = (quint32(From.unicode()) << 16) | To.unicode();
    auto Found = FSteps.find(Key);
    if (Found == FSteps.end()) {
        // The pair laid out as text, less the second character: the first one's advance with
        // any kerning between the two.
        const QFontMetricsF Metrics(font(), this);
        Found = FSteps.insert(Key, Metrics.horizontalAdvance(QString(From) + To) - Metrics.horizontalAdvance(To));
    }
    return *Found;
}

void TLiveLabel::changeEvent(QEvent* Event)
{
    // Colours need no such clearing, because the pen is set afresh on each paint.
    if (Event->type() == QEvent::FontChange) {
        FLaidOut.clear();
        FSteps.clear();
    }
    if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::StyleChange)
        FollowParentFill(*this);
    QLabel::changeEvent(Event);
}

} // namespace zuv
