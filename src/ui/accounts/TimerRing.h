#pragma once

#include <QDateTime>
#include <QRectF>

class QPainter;

namespace kestrova::TimerRing {

// The part of the period still to run at `time`, from 0 to 1, with fractional seconds.
double fractionRemaining(const QDateTime& time, qint64 period);
// The seconds still to run, rounded up, as the ring prints them.
qint64 secondsShown(const QDateTime& time, qint64 period);

// Draws the countdown ring of one row into `box`: a faint full track, the arc of the time
// remaining from twelve o'clock, and the whole seconds inside.
void paint(QPainter& painter, const QRectF& box, const QDateTime& time, qint64 period);

}  // namespace kestrova::TimerRing
