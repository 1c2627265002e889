/*
 * Derives a code period's countdown from wall-clock time and draws it. remainingSeconds() feeds
 * both the arc fraction and the printed whole seconds, so the arc, the number and the red warning
 * colour agree for any one time.
 */
#include "TimerRing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/theme/KestrovaTheme.h"

namespace kestrova::TimerRing {
namespace {

double remainingSeconds(const QDateTime& time, qint64 period) {
    // A zero or negative period would make fmod divide by zero, so it counts as nothing remaining.
    if (period < 1) return 0;
    const double t = static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0;
    // With period 30 at t = 95.4 s, fmod gives 5.4, so 24.6 s remain; at an exact boundary the
    // full 30 remain rather than 0.
    return static_cast<double>(period) - std::fmod(t, static_cast<double>(period));
}

}  // namespace

double fractionRemaining(const QDateTime& time, qint64 period) {
    if (period < 1) return 0;
    return std::clamp(remainingSeconds(time, period) / static_cast<double>(period), 0.0, 1.0);
}

qint64 secondsShown(const QDateTime& time, qint64 period) {
    // Rounding up shows 25 for 24.6 s and 30 at a boundary, so the number reaches 1, not 0, before
    // the code changes.
    return static_cast<qint64>(std::ceil(remainingSeconds(time, period)));
}

void paint(QPainter& painter, const QRectF& box, const QDateTime& time, qint64 period) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = 3;
    const QRectF ring = box.adjusted(stroke, stroke, -stroke, -stroke);
    QColor track = KestrovaTheme::secondaryText;
    track.setAlphaF(0.25f);
    painter.setPen(QPen(track, stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);

    const double fraction = fractionRemaining(time, period);
    // Red for the last few seconds: the code is about to change.
    const QColor arc =
        secondsShown(time, period) <= 5 ? QColor(0xFF, 0x6B, 0x6B) : KestrovaTheme::accent;
    painter.setPen(QPen(arc, stroke, Qt::SolidLine, Qt::RoundCap));
    // Clockwise from twelve o'clock, shrinking towards it as the period runs out.
    painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(fraction * 360 * 16)));

    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(static_cast<int>(box.height() * 0.36));
    painter.setFont(font);
    painter.setPen(KestrovaTheme::text);
    painter.drawText(box, Qt::AlignCenter,
                     QString::asprintf("%lld", static_cast<long long>(secondsShown(time, period))));
    painter.restore();
}

}  // namespace kestrova::TimerRing
