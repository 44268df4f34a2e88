#pragma once
// Paces the repaints of a top-level widget to the refresh of its screen: changes that come
// faster than the screen can show them (a sweep sets the cutoff every 10 ms) are painted
// together, at most once a frame, and never later than one frame after they were made. The
// widgets' state changes at once; only their painting waits.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

class QWidget;

namespace zuv {

class TPaintPacer : public QObject {
    Q_OBJECT
public:
    // Watches Window (a top-level widget, which must outlive the pacer).
    explicit TPaintPacer(QWidget& Window);

    // The shortest time between two repaints, in ms: one frame of the window's screen (60 Hz
    // when the screen does not say).
    int FrameMs() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Release();

    QWidget& FWindow;
    QPointer<QWindow> FWatched;   // the native window of FWindow, once it has one
    QPointer<QObject> FReleaseTo; // where the held repaint request was going
    QTimer FDelay;
    QElapsedTimer FSincePaint;
    bool FReleasing = false;
};

} // namespace zuv
