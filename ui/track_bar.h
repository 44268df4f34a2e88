#pragma once
// The panel's vertical slider: minimum at the top, Down and Right one step towards the bottom,
// Up and Left one step towards the top, PageDown/PageUp two steps, Home the top, End the
// bottom; a drag upwards lowers the position. No tick marks.
//
// A change of value repaints only the band the thumb left and entered (the groove's fill ends
// at the thumb), and nothing when the thumb stays on the same pixels: a sweep moves it by a
// fraction of a pixel per step.
//
// The style's description of the slider (its option) is made once and kept for the thumb's
// place until the slider's size, range, orientation, ticks, direction, style, font, palette or
// enabled state changes, so a step asks the style only where the thumb now is. (Focus and hover
// are not followed: no style moves the thumb for them.)

#include <QRect>
#include <QSlider>
#include <QStyleOptionSlider>

namespace zuv {

class TTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TTrackBar(QWidget* Parent = nullptr);

    // Where the style draws the thumb now, in the slider's coordinates.
    QRect HandleRect() const;

protected:
    // Left and Right follow Up and Down (an inverted slider alone would turn them round).
    void keyPressEvent(QKeyEvent* Event) override;
    void sliderChange(SliderChange Change) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    // The option the thumb's place is asked with, made anew when it is out of date.
    QStyleOptionSlider& Geometry() const;

    mutable QStyleOptionSlider FGeometry;
    mutable bool FGeometryValid = false;
    // What the option was made for that the slider changes without an event.
    mutable Qt::Orientation FGeometryOrientation = Qt::Vertical;
    mutable bool FGeometryInverted = false;
    mutable TickPosition FGeometryTicks = NoTicks;
    // The thumb as the screen shows it once the updates asked for so far are painted.
    QRect FShownHandle;
};

} // namespace zuv
