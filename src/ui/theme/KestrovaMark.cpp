/*
 * Paints the square logo widget at a fixed size: a rounded accent square with a white
 * three-quarter arc and a centre dot. Every measure is a fraction of the side, so the mark scales
 * with the size given.
 */
#include "KestrovaMark.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/theme/KestrovaTheme.h"

namespace kestrova {

KestrovaMark::KestrovaMark(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
}

void KestrovaMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // Width stands for both sides, since the constructor fixes a square.
    const qreal side = box.width();
    painter.setPen(Qt::NoPen);
    painter.setBrush(KestrovaTheme::accent);
    painter.drawRoundedRect(box, side * 0.24, side * 0.24);

    // A dial three quarters full: the countdown every code lives by.
    QPen pen(Qt::white, side * 0.09, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF dial = box.adjusted(side * 0.24, side * 0.24, -side * 0.24, -side * 0.24);
    // Angles are in sixteenths of a degree: starting at the top (90°) and sweeping 270° clockwise
    // leaves the upper-left quarter open. At 56 pixels the dial is inset about 13.4 pixels on each
    // side.
    painter.drawArc(dial, 90 * 16, -270 * 16);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(dial.center(), side * 0.07, side * 0.07);
}

}  // namespace kestrova
