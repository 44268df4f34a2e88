#pragma once
// The panel's vertical slider: minimum at the top, Down and Right one step towards the bottom,
// Up and Left one step towards the top, PageDown/PageUp two steps, Home the top, End the
// bottom; a drag upwards lowers the position. No tick marks.
//
// A change of value repaints only the band the thumb left and entered (the groove's fill ends
// at the thumb), and nothing when the thumb stays on the same pixels: a sweep moves it by a
// fraction of a pixel per step.

#include <QRect>
#include <QSlider>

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

private:
    // The thumb as the screen shows it once the updates asked for so far are painted.
    QRect FShownHandle;
};

} // namespace zuv
