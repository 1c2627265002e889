#include "KestrovaStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleFactory>

#include "theme/KestrovaTheme.h"

namespace kestrova {
namespace {

constexpr int iconPixels = 32;  // drawn at twice the 16-point size, sharp on HiDPI screens

QPixmap blankIcon() {
    QPixmap pixmap(iconPixels, iconPixels);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A filled disc with a cross cut out of it, as search fields show to clear their text.
QIcon clearIcon() {
    QPixmap pixmap = blankIcon();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KestrovaTheme::secondaryText);
    painter.drawEllipse(QRectF(4, 4, 24, 24));
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(12, 12), QPointF(20, 20));
    painter.drawLine(QPointF(20, 12), QPointF(12, 20));
    return QIcon(pixmap);
}

// A double chevron pointing to the items that do not fit.
QIcon extensionIcon(bool vertical) {
    QPixmap pixmap = blankIcon();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (vertical) {
        painter.translate(iconPixels / 2.0, iconPixels / 2.0);
        painter.rotate(90);
        painter.translate(-iconPixels / 2.0, -iconPixels / 2.0);
    }
    painter.setPen(QPen(KestrovaTheme::text, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const qreal x : {9.0, 17.0}) {
        QPainterPath chevron;
        chevron.moveTo(x, 10);
        chevron.lineTo(x + 6, 16);
        chevron.lineTo(x, 22);
        painter.drawPath(chevron);
    }
    return QIcon(pixmap);
}

}  // namespace

KestrovaStyle::KestrovaStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QIcon KestrovaStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                  const QWidget* widget) const {
    switch (icon) {
        case SP_LineEditClearButton:
            return clearIcon();
        case SP_ToolBarHorizontalExtensionButton:
            return extensionIcon(false);
        case SP_ToolBarVerticalExtensionButton:
            return extensionIcon(true);
        default:
            return QProxyStyle::standardIcon(icon, option, widget);
    }
}

}  // namespace kestrova
