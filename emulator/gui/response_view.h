#pragma once
// A small plot of one slot's magnitude response: dB over a logarithmic frequency axis from
// 10 Hz to 24 kHz, worked out exactly from the Q24 words, floored at -100 dB so that a notch's
// zero shows; grid lines at 0 dB and -3 dB, the design frequency marked, the type named. All
// five words zero (nothing loaded yet) is said in the title, with no curve.

#include "emulator/dsp/q24_coeffs.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace zuv::emu {

class ResponseView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinHz = 10.0;
    static constexpr double kMaxHz = 24000.0;
    static constexpr double kBottomDb = -100.0;
    static constexpr double kTopDb = 30.0;
    static inline const QColor kCurveColour{0, 170, 255};
    static inline const QColor kMarkerColour{255, 170, 0};

    explicit ResponseView(QWidget* parent = nullptr);

    // Stores the words and schedules a repaint.
    void SetCoeffs(const Q24Coeffs& Coeffs);
    const Q24Coeffs& Coeffs() const { return FCoeffs; }

    // The plot's title: the recognised type, its design frequency and Q ("low pass   cutoff
    // 1.66 kHz   Q 1.58"), or "no filter loaded" while all five words are zero.
    QString Caption() const;

    // Where the plot sits in the widget, and the pixel of a frequency/level inside it (levels
    // outside the axis are clamped to its ends).
    QRectF PlotRect() const;
    QPointF MapToPixel(double FreqHz, double Db) const;

    QSize sizeHint() const override { return {640, 360}; }
    QSize minimumSizeHint() const override { return {320, 200}; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    Q24Coeffs FCoeffs;
};

} // namespace zuv::emu
