#pragma once
// Paces the repaints of a top-level widget to the refresh of its screen: changes that come
// faster than the screen can show them (a sweep sets the cutoff every 10 ms) are painted
// together, at most once in each of the screen's frames, and no later than about one frame
// after they were made. The widgets' state changes at once; only their painting waits.
//
// The frames are a fixed grid of the screen's refresh period. The first change in a frame is
// painted at once; a later one in the same frame is held, and is painted right after the first
// change that Changed reports in a later frame or, when none comes, by the pacer's own timer one
// frame after it was held. So changes that come faster than the frames (the sweep's ticks) are
// painted on their own wake-ups, and the timer never fires between them.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <cstdint>

class QWidget;

namespace zuv {

class TPaintPacer : public QObject {
    Q_OBJECT
public:
    // Watches Window (a top-level widget, which must outlive the pacer).
    explicit TPaintPacer(QWidget& Window);

    // One frame of the window's screen in ns (60 Hz when the screen does not say, 20 Hz at
    // the slowest).
    std::int64_t FrameNs() const;

    // Tells the pacer that the window's widgets change now (a slider moved). A repaint held
    // in an earlier frame is then made as soon as the current event is handled, with this
    // change in it.
    void Changed();

    // The number of the frame the pacer's clock is in now; the grid starts with the pacer.
    std::int64_t FrameNow() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Release();

    QWidget& FWindow;
    QPointer<QWindow> FWatched;   // the native window of FWindow, once it has one
    QPointer<QObject> FReleaseTo; // where the held repaint request was going
    QTimer FDelay;                // runs while a request is held
    QElapsedTimer FClock;         // the frames' grid starts with the pacer
    std::int64_t FPaintedFrame = -1;
    bool FReleasing = false;
    bool FReleasePosted = false;
};

} // namespace zuv
