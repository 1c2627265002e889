/*
 * Draws a square tile in the theme's accent colour at 22% opacity with the upper-cased first
 * character of a name centred on it. setName stores that letter and repaints only when it changes.
 */
#include "IssuerLogo.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include "theme/KestrovaTheme.h"

namespace kestrova {

IssuerLogo::IssuerLogo(int size, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("issuerLogo"));
    setFixedSize(size, size);
}

void IssuerLogo::setName(const QString& name) {
    const QString trimmed = name.trimmed();
    // One user-perceived character, so an accented or emoji initial is not cut in half.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    const QString letter = end > 0 ? trimmed.left(end).toUpper() : QString();
    // Names that give the same letter after trimming and upper-casing skip the repaint: "bank" and
    // then " Bank " both give "B".
    if (letter == letter_) return;
    letter_ = letter;
    update();
}

void IssuerLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QColor tile = KestrovaTheme::accent;
    tile.setAlphaF(0.22f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(box, box.width() * 0.24, box.width() * 0.24);
    // An empty or blank name leaves only the tile, without a letter.
    if (letter_.isEmpty()) return;
    QFont font = painter.font();
    // The letter's pixel size follows the widget: a 44-pixel tile gives a 20-pixel bold letter.
    font.setPixelSize(int(box.height() * 0.46));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(KestrovaTheme::text);
    painter.drawText(box, Qt::AlignCenter, letter_);
}

}  // namespace kestrova
