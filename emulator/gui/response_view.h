#pragma once
// A small plot of one slot's magnitude response: dB (so labelled) over a logarithmic frequency
// axis from 10 Hz to 24 kHz, worked out exactly from the Q24 words, from -100 dB to +30 dB.
// Where the response lies beyond the axis (a notch's zero, a low cutoff's stop band) the curve
// leaves the plot at its edge and a red triangle there marks each stretch out of sight. Grid
// lines at 0 dB and -3 dB, the design frequency marked, the type named. All five words zero
// (nothing loaded yet) is said in the title, with no curve.

#include "emulator/dsp/q24_coeffs.h"

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <tuple>
#include <vector>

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
    static inline const QColor kClipColour{255, 70, 70};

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
    QSize minimumSizeHint() const override { return {240, 100}; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    // The parts of the picture, in the order they are painted.
    void PaintGrid(QPainter& P, const QRectF& Plot) const;
    void PaintCaption(QPainter& P, const QRectF& Plot) const;
    void PaintDesignFrequency(QPainter& P, const QRectF& Plot, std::optional<double> F0) const;
    void PaintCurve(QPainter& P, const QRectF& Plot, const std::vector<QPointF>& Points) const;
    static void PaintClipMarks(QPainter& P, const QRectF& Plot, const std::vector<QPointF>& Points);
    // The curve's points: one exact evaluation per pixel column, plus the design frequency F0.
    std::vector<QPointF> CurvePoints(const QRectF& Plot, std::optional<double> F0) const;
    // The pixel of a level without clamping it to the axis.
    QPointF MapUnclamped(double FreqHz, double Db) const;
    // The runs of consecutive points beyond the plot's bottom or top: first, last, and true for
    // below.
    static std::vector<std::tuple<std::size_t, std::size_t, bool>> OffAxisStretches(const std::vector<QPointF>& Points,
                                                                                    const QRectF& Plot);

    Q24Coeffs FCoeffs;
};

} // namespace zuv::emu
