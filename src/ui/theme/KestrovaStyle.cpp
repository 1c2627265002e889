/*
 * Provides a Fusion-based proxy style that swaps a few standard icons for ones drawn in the
 * theme's colours. standardIcon answers the clear button, toolbar extension, close button and four
 * message-box cases itself, and passes every other request to Fusion. Each icon is painted fresh
 * on every call into a transparent pixmap. The clear and message-box icons erase their inner mark
 * with the Clear composition mode, so the background shows through.
 */
#include "KestrovaStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleFactory>

#include "ui/theme/KestrovaTheme.h"

namespace kestrova {
namespace {

constexpr int iconPixels = 32;  // drawn at twice the 16-point size, sharp on HiDPI screens

// A new QPixmap's content is undefined, so it is filled transparent before anything is painted.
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
    // Clear makes every covered pixel fully transparent whatever the pen colour, so the black pen
    // only gives the cross its shape.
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
        // Rotating about the centre rather than the origin keeps the chevrons inside the 32-pixel
        // square; the 90° turn makes the right-pointing chevrons point down.
        painter.translate(iconPixels / 2.0, iconPixels / 2.0);
        painter.rotate(90);
        painter.translate(-iconPixels / 2.0, -iconPixels / 2.0);
    }
    painter.setPen(QPen(KestrovaTheme::text, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Two chevrons 8 pixels apart, each 6 wide and 12 tall, cover 9 to 23 across and 10 to 22
    // down, centred near 16.
    for (const qreal x : {9.0, 17.0}) {
        QPainterPath chevron;
        chevron.moveTo(x, 10);
        chevron.lineTo(x + 6, 16);
        chevron.lineTo(x, 22);
        painter.drawPath(chevron);
    }
    return QIcon(pixmap);
}

// The dialogs' close button: a plain cross, where Fusion draws a title bar's boxed one.
QIcon closeIcon() {
    QPixmap pixmap = blankIcon();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(KestrovaTheme::secondaryText, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(9, 9), QPointF(23, 23));
    painter.drawLine(QPointF(23, 9), QPointF(9, 23));
    return QIcon(pixmap);
}

// The message boxes' icons: a flat sign in the theme's colours, drawn large enough for the box's
// 32 points on a HiDPI screen.
enum class Sign { warning, critical, information, question };

QIcon signIcon(Sign sign) {
    constexpr int side = 64;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Information and question share the accent colour and differ only in the mark cut out of
    // them.
    const QColor colour = sign == Sign::warning    ? KestrovaTheme::warning
                          : sign == Sign::critical ? KestrovaTheme::destructive
                                                   : KestrovaTheme::accent;
    painter.setBrush(colour);
    if (sign == Sign::warning) {
        QPainterPath triangle;
        triangle.moveTo(32, 6);
        triangle.lineTo(60, 56);
        triangle.lineTo(4, 56);
        triangle.closeSubpath();
        // The triangle is stroked as well as filled, with a 6-pixel round-joined pen of its own
        // colour, which rounds its corners. Its points at 4, 6, 56 and 60 leave room for the pen's
        // 3-pixel half width inside the 64-pixel square.
        painter.setPen(QPen(colour, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(triangle);
    } else {
        painter.drawEllipse(QRectF(4, 4, 56, 56));
    }
    // The mark inside is cut out, so the window's own background shows through it.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // Clear mode ignores colour, so black only gives the brush and pen something to draw with.
    painter.setBrush(Qt::black);
    painter.setPen(QPen(Qt::black, 6, Qt::SolidLine, Qt::RoundCap));
    switch (sign) {
        case Sign::warning:
            painter.drawLine(QPointF(32, 24), QPointF(32, 38));
            // With a 6-pixel round-capped pen, a point is drawn as a round dot about 6 pixels
            // wide.
            painter.drawPoint(QPointF(32, 48));
            break;
        case Sign::critical:
            painter.drawLine(QPointF(23, 23), QPointF(41, 41));
            painter.drawLine(QPointF(41, 23), QPointF(23, 41));
            break;
        case Sign::information:
            painter.drawPoint(QPointF(32, 19));
            painter.drawLine(QPointF(32, 30), QPointF(32, 46));
            break;
        case Sign::question: {
            // The hook is an open path; with the brush still set, its inside would be filled and
            // cleared as well.
            painter.setBrush(Qt::NoBrush);
            QPainterPath hook;
            hook.moveTo(24, 25);
            hook.cubicTo(24, 14, 41, 14, 40, 25);
            hook.cubicTo(39, 32, 32, 31, 32, 38);
            painter.drawPath(hook);
            painter.drawPoint(QPointF(32, 47));
            break;
        }
    }
    return QIcon(pixmap);
}

}  // namespace

// QProxyStyle takes ownership of the base style it is given.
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
        case SP_TitleBarCloseButton:
        // The title-bar and dialog close requests both get the same plain cross.
        case SP_DialogCloseButton:
            return closeIcon();
        case SP_MessageBoxWarning:
            return signIcon(Sign::warning);
        case SP_MessageBoxCritical:
            return signIcon(Sign::critical);
        case SP_MessageBoxInformation:
            return signIcon(Sign::information);
        case SP_MessageBoxQuestion:
            return signIcon(Sign::question);
        default:
            // Every other standard icon comes from Fusion.
            return QProxyStyle::standardIcon(icon, option, widget);
    }
}

}  // namespace kestrova
