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
constexpr double SlowestRefreshHz = 20.0; // a screen claiming less is not believed
constexpr std::int64_t NsPerMs = 1000000;
} // namespace

TPaintPacer::TPaintPacer(QWidget& Window) : FWindow(Window)
{
    FDelay.setSingleShot(true);
    FDelay.setTimerType(Qt::PreciseTimer);
    connect(&FDelay, &QTimer::timeout, this, &TPaintPacer::Release);
    FClock.start();
    FWindow.installEventFilter(this);
}

std::int64_t TPaintPacer::FrameNs() const
{
    const QScreen* Screen = FWindow.screen();
    const double Hz = Screen && Screen->refreshRate() > 0 ? Screen->refreshRate() : DefaultRefreshHz;
    return static_cast<std::int64_t>(std::llround(1e9 / std::max(Hz, SlowestRefreshHz)));
}

std::int64_t TPaintPacer::FrameNow() const
{
    return FClock.nsecsElapsed() / FrameNs();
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
    const std::int64_t Frame = FrameNow();
    if (Frame != FPaintedFrame) {
        // The first change of this frame: painted now, together with any held one.
        FPaintedFrame = Frame;
        FDelay.stop();
        FReleaseTo = nullptr;
        return false;
    }
    if (!FDelay.isActive()) {
        FReleaseTo = Watched;
        FDelay.start(static_cast<int>(FrameNs() / NsPerMs));
    }
    return true; // painted with the first change of a later frame, or by the timer
}

void TPaintPacer::Changed()
{
    if (!FDelay.isActive() || FReleasePosted || FrameNow() == FPaintedFrame)
        return;
    FReleasePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FReleasePosted = false;
            if (FDelay.isActive())
                Release();
        },
        Qt::QueuedConnection);
}

void TPaintPacer::Release()
{
    const std::int64_t Frame = FrameNow();
    if (Frame == FPaintedFrame) {
        // The timer's whole milliseconds ended short of the frame's end: the rest of it.
        const std::int64_t Left = (Frame + 1) * FrameNs() - FClock.nsecsElapsed();
        FDelay.start(static_cast<int>((Left + NsPerMs - 1) / NsPerMs));
        return;
    }
    FPaintedFrame = Frame;
    FDelay.stop();
    QPointer<QObject> To = FReleaseTo;
    FReleaseTo = nullptr;
    if (!To)
        return;
    FReleasing = true;
    QEvent Request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(To, &Request);
    FReleasing = false;
}

} // namespace zuv
