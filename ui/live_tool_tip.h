#pragma once
// Tool tips that follow a changing value. Qt leaves a tip on the screen as it was shown; a
// widget given its tip through Set shows the new text at once when its tip is the one on the
// screen, in place, while a sweep or a held key changes the value under the user's eyes.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QWidget;

namespace zuv {

class TLiveToolTip : public QObject {
    Q_OBJECT
public:
    explicit TLiveToolTip(QObject* Parent = nullptr);

    // Notes where Widget's tip is asked for, so that Set can tell whether the tip on the
    // screen is Widget's. Widget may be destroyed before the watcher.
    void Watch(QWidget& Widget);

    // Gives Widget the tip Text and, when Widget's tip is the one on the screen, shows Text
    // there instead. Does nothing when Widget's tip is Text already.
    void Set(QWidget& Widget, const QString& Text);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QPointer<QWidget> FAskedBy; // the watched widget whose tip was asked for last
    QPoint FAskedAt;            // where, in global coordinates
};

} // namespace zuv
