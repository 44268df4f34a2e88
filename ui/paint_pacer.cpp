#include "ui/paint_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {
constexpr double DefaultRefreshHz = 60.0;
constexpr int SlowestFrameMs = 50; // a screen claiming less than 20 Hz is not believed
} // namespace

TPaintPacer::TPaintPacer(QWidget& Window) : FWindow(Window)
{
    FDelay.setSingleShot(true);
    FDelay.setTimerType(Qt::PreciseTimer);
    connect(&FDelay, &QTimer::timeout, this, &TPaintPacer::Release);
    FWindow.installEventFilter(this);
}

int TPaintPacer::FrameMs() const
{
    const QScreen* Screen = FWindow.screen();
    const double Hz = Screen && Screen->refreshRate() > 0 ? Screen->refreshRate() : DefaultRefreshHz;
    return std::clamp(static_cast<int>(std::floor(1000.0 / Hz)), 1, SlowestFrameMs);
}

bool TPaintPacer::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == &FWindow && (Event->type() == QEvent::Show || Event->type() == QEvent::WinIdChange) &&
        FWindow.windowHandle() && FWindow.windowHandle() != FWatched) {
        // Some platforms ask the native window for the repaint, others the widget.
        FWatched = FWindow.windowHandle();
        FWatched->installEventFilter(this);
    }
    if ((Watched != &FWindow && Watched != FWatched) || Event->type() != QEvent::UpdateRequest || FReleasing)
        return QObject::eventFilter(Watched, Event);
    if (FDelay.isActive())
        return true; // the repaint at the frame's end takes this one too
    const int Frame = FrameMs();
    if (FSincePaint.isValid() && FSincePaint.elapsed() < Frame) {
        FReleaseTo = Watched;
        FDelay.start(Frame - static_cast<int>(FSincePaint.elapsed()));
        return true;
    }
    FSincePaint.start();
    return false;
}

void TPaintPacer::Release()
{
    FSincePaint.start();
    if (!FReleaseTo)
        return;
    FReleasing = true;
    QEvent Request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(FReleaseTo, &Request);
    FReleasing = false;
}

} // namespace zuv
