/*
 * Draws a filter's magnitude response in dB over a logarithmic frequency axis. SetCoeffs stores
 * the coefficients and asks for a repaint; the levels are worked out afresh in paintEvent, so a
 * resize needs no handling of its own. One list of curve points, sorted by frequency, serves both
 * the curve and the marks that show where it leaves the plot. Two mappings to pixels exist: a
 * clamped one for grid and marker, and one that lets levels fall outside the plot for the curve.
 */
#include "emulator/gui/response_view.h"

#include "emulator/dsp/response.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace zuv::emu {

namespace {
// The margins hold text drawn outside the plot: dB numbers on the left, the caption above,
// frequency labels below. Changing one means checking the offsets in PaintGrid and PaintCaption.
constexpr double kMarginLeft = 44.0;
constexpr double kMarginRight = 12.0;
constexpr double kMarginTop = 26.0;
constexpr double kMarginBottom = 22.0;
constexpr double kGridStepDb = 20.0;
// How far beyond the axis a level is worked out: far enough that the curve leaves the plot
// steeply, finite so that a zero of the response still maps to a pixel.
constexpr double kOffAxisDb = -400.0;
constexpr double kClipMarkSize = 5.0; // half the base of a clip mark's triangle

// Three significant digits from 1000 Hz up (12345 gives "12.3 kHz"). Below that, one decimal only
// for a fractional value under 100: 62.5 gives "62.5 Hz", 250.4 gives "250 Hz".
QString FrequencyText(double Hz)
{
    if (Hz >= 1000.0)
        return QString::number(Hz / 1000.0, 'g', 3) + " kHz";
    return QString::number(Hz, 'f', Hz >= 100.0 || Hz == std::floor(Hz) ? 0 : 1) + " Hz";
}
} // namespace

ResponseView::ResponseView(QWidget* parent) : QWidget(parent)
{
    setObjectName("responseView");
    // Qt then skips erasing the background, so paintEvent must fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ResponseView::SetCoeffs(const Q24Coeffs& Coeffs)
{
    // The window's Flush calls this on every flush, even if only a counter changed; without this
    // test each one would redraw the curve.
    if (Coeffs == FCoeffs)
        return;
    FCoeffs = Coeffs;
    update();
}

QRectF ResponseView::PlotRect() const
{
    // The floor of 10 pixels keeps the size positive in a tiny widget, and CurvePoints relies on
    // it when it divides by the number of columns.
    return QRectF(kMarginLeft, kMarginTop, std::max(10.0, width() - kMarginLeft - kMarginRight),
                  std::max(10.0, height() - kMarginTop - kMarginBottom));
}

QPointF ResponseView::MapToPixel(double FreqHz, double Db) const
{
    const QRectF r = PlotRect();
    const double f = std::clamp(FreqHz, kMinHz, kMaxHz);
    const double u = std::log10(f / kMinHz) / std::log10(kMaxHz / kMinHz);
    // The top level gives 0 and the bottom level 1, since pixel rows grow downwards.
    const double v = (kTopDb - std::clamp(Db, kBottomDb, kTopDb)) / (kTopDb - kBottomDb);
    return {r.left() + u * r.width(), r.top() + v * r.height()};
}

void ResponseView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(24, 26, 30));
    const QRectF plot = PlotRect();
    p.setRenderHint(QPainter::Antialiasing, false);
    PaintGrid(p, plot);
    PaintCaption(p, plot);
    // No filter (all five words zero, as before the first load): no curve to draw.
    if (FCoeffs == Q24Coeffs{})
        return;
    const std::optional<double> f0 = DesignFrequencyHz(FCoeffs);
    PaintDesignFrequency(p, plot, f0);
    const std::vector<QPointF> points = CurvePoints(plot, f0);
    PaintCurve(p, plot, points);
    PaintClipMarks(p, plot, points);
}

// Decades and their 2 and 5 multiples; every 20 dB; 0 dB and -3 dB stand out; the frame.
void ResponseView::PaintGrid(QPainter& P, const QRectF& Plot) const
{
    QFont small = font();
    // A font sized in pixels reports a point size of -1; the lower limit turns that into a valid 6
    // points.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    P.setFont(small);
    const QColor minor(52, 56, 64), major(80, 86, 98), text(170, 176, 186);
    for (double decade = 10.0; decade <= kMaxHz; decade *= 10.0) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double f = decade * m;
            if (f < kMinHz || f > kMaxHz)
                continue;
            const double x = MapToPixel(f, 0.0).x();
            P.setPen(m == 1.0 ? major : minor);
            P.drawLine(QPointF(x, Plot.top()), QPointF(x, Plot.bottom()));
            // Only the decades are labelled; the lines at 2 and 5 times go without.
            if (m == 1.0) {
                P.setPen(text);
                P.drawText(QPointF(x + 2, Plot.bottom() + 14), FrequencyText(f));
            }
        }
    }
    // Starts at a multiple of the step, so 0 dB falls on a grid line: a top of 30 would give 20,
    // 0, -20 and so on.
    for (double db = kTopDb - std::fmod(kTopDb, kGridStepDb); db >= kBottomDb; db -= kGridStepDb) {
        const double y = MapToPixel(kMinHz, db).y();
        P.setPen(minor);
        P.drawLine(QPointF(Plot.left(), y), QPointF(Plot.right(), y));
        P.setPen(text);
        P.drawText(QRectF(0, y - 8, kMarginLeft - 4, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(db, 'f', 0));
    }
    for (const auto& [db, label, colour] : {std::tuple{0.0, "0 dB", QColor(150, 200, 150)},
                                            std::tuple{-3.0, "-3 dB", QColor(200, 150, 150)}}) {
        const double y = MapToPixel(kMinHz, db).y();
        P.setPen(QPen(colour, 1, Qt::DashLine));
        P.drawLine(QPointF(Plot.left(), y), QPointF(Plot.right(), y));
        // The two lines lie close together, so one label goes below its line and the other above,
        // to keep them apart.
        P.drawText(QPointF(Plot.right() - 40, db < 0.0 ? y + 12 : y - 3), label);
    }
    // The unit of the level axis, above its numbers.
    P.setPen(text);
    P.drawText(QRectF(0, 4, kMarginLeft - 4, kMarginTop - 6), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("dB"));
    P.setPen(major);
    P.drawRect(Plot);
}

void ResponseView::PaintCaption(QPainter& P, const QRectF& Plot) const
{
    QFont bold = font();
    bold.setBold(true);
    P.setFont(bold);
    P.setPen(QColor(230, 232, 236));
    P.drawText(QRectF(kMarginLeft, 4, Plot.width(), kMarginTop - 6), Qt::AlignLeft | Qt::AlignVCenter, Caption());
}

void ResponseView::PaintDesignFrequency(QPainter& P, const QRectF& Plot, std::optional<double> F0) const
{
    // MapToPixel would clamp a frequency outside the axis and draw a false marker on the plot's
    // edge.
    if (!F0 || *F0 < kMinHz || *F0 > kMaxHz)
        return;
    const double x = MapToPixel(*F0, 0.0).x();
    P.setPen(QPen(kMarkerColour, 1, Qt::DashLine));
    P.drawLine(QPointF(x, Plot.top()), QPointF(x, Plot.bottom()));
}

// The design frequency is among the points so that a notch's zero, which lies between two
// columns, reaches the floor. Levels are taken far beyond the axis, so a response below the
// bottom (or above the top) leaves the plot instead of running along its edge.
std::vector<QPointF> ResponseView::CurvePoints(const QRectF& Plot, std::optional<double> F0) const
{
    std::vector<double> freqs;
    // One step per pixel column, in equal ratios to match the logarithmic axis; both end
    // frequencies are included.
    const int columns = static_cast<int>(Plot.width());
    for (int i = 0; i <= columns; ++i)
        freqs.push_back(kMinHz * std::pow(kMaxHz / kMinHz, static_cast<double>(i) / columns));
    // Inserted in order, because the path joins neighbours and OffAxisStretches reports runs of
    // indices.
    if (F0 && *F0 > kMinHz && *F0 < kMaxHz)
        freqs.insert(std::upper_bound(freqs.begin(), freqs.end(), *F0), *F0);
    std::vector<QPointF> points;
    points.reserve(freqs.size());
    for (const double f : freqs)
        points.push_back(MapUnclamped(f, MagnitudeDb(FCoeffs, f, kOffAxisDb)));
    return points;
}

// Clipped at the plot's edges.
void ResponseView::PaintCurve(QPainter& P, const QRectF& Plot, const std::vector<QPointF>& Points) const
{
    QPainterPath path;
    path.moveTo(Points.front());
    for (std::size_t i = 1; i < Points.size(); ++i)
        path.lineTo(Points[i]);
    // Set before save(), so smoothing outlasts restore() and also applies to the clip marks; only
    // the clip and the pen are undone.
    P.setRenderHint(QPainter::Antialiasing, true);
    P.save();
    P.setClipRect(Plot);
    P.setPen(QPen(kCurveColour, 2));
    P.drawPath(path);
    P.restore();
}

// Each stretch of the curve out of sight gets a mark at the edge it left by.
void ResponseView::PaintClipMarks(QPainter& P, const QRectF& Plot, const std::vector<QPointF>& Points)
{
    for (const auto& [from, to, below] : OffAxisStretches(Points, Plot)) {
        // Centred on the stretch: one from x 100 to 140 is marked at 120.
        const double x = (Points[from].x() + Points[to].x()) / 2.0;
        const double edge = below ? Plot.bottom() : Plot.top();
        const double tip = below ? edge - 1.0 : edge + 1.0;
        // The triangle lies inside the plot and points at the edge: below the axis its tip is 1
        // pixel above the bottom and its base 6 pixels above.
        const double base = below ? edge - 1.0 - kClipMarkSize : edge + 1.0 + kClipMarkSize;
        QPainterPath mark;
        mark.moveTo(x, tip);
        mark.lineTo(x - kClipMarkSize, base);
        mark.lineTo(x + kClipMarkSize, base);
        mark.closeSubpath();
        P.fillPath(mark, kClipColour);
    }
}

// Returns first index, last index and whether the run is below the plot. If only points 1 to 3 of
// five are below, the result is (1, 3, true). A point exactly on an edge counts as visible.
std::vector<std::tuple<std::size_t, std::size_t, bool>> ResponseView::OffAxisStretches(const std::vector<QPointF>& Points,
                                                                                       const QRectF& Plot)
{
    std::vector<std::tuple<std::size_t, std::size_t, bool>> stretches;
    for (std::size_t i = 0; i < Points.size();) {
        const bool below = Points[i].y() > Plot.bottom();
        const bool above = Points[i].y() < Plot.top();
        if (!below && !above) {
            ++i;
            continue;
        }
        std::size_t j = i;
        // Extends the run on the same side only; a jump straight from above to below starts a new
        // stretch.
        while (j + 1 < Points.size() && (below ? Points[j + 1].y() > Plot.bottom() : Points[j + 1].y() < Plot.top()))
            ++j;
        stretches.emplace_back(i, j, below);
        i = j + 1;
    }
    return stretches;
}

QPointF ResponseView::MapUnclamped(double FreqHz, double Db) const
{
    const QRectF r = PlotRect();
    const double f = std::clamp(FreqHz, kMinHz, kMaxHz);
    const double u = std::log10(f / kMinHz) / std::log10(kMaxHz / kMinHz);
    // The level stays unclamped, unlike in MapToPixel: clamped points would sit on the edge, and
    // OffAxisStretches would find nothing.
    const double v = (kTopDb - Db) / (kTopDb - kBottomDb);
    return {r.left() + u * r.width(), r.top() + v * r.height()};
}

QString ResponseView::Caption() const
{
    if (FCoeffs == Q24Coeffs{})
        return QStringLiteral("no filter loaded");
    const ResponseType type = RecogniseResponse(FCoeffs);
    const std::optional<double> f0 = DesignFrequencyHz(FCoeffs);
    const std::optional<double> q = DesignQ(FCoeffs);
    QString caption = QString::fromLatin1(ResponseTypeName(type));
    // Frequency and Q are each left out when the coefficients yield none.
    if (f0)
        caption += QString::fromLatin1(type == ResponseType::BandPass || type == ResponseType::Notch ? "   centre " : "   cutoff ") +
                   FrequencyText(*f0);
    if (q)
        caption += "   Q " + QString::number(*q, 'f', 2);
    return caption;
}

} // namespace zuv::emu
