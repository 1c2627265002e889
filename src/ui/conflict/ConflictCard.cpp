/*
 * Shows one version of a conflicted account as a rounded card: four wrapped, selectable text
 * lines, then that version's code in a fixed-width font, with a countdown ring painted to its
 * right. setNow is the single refresh path: it stores the time, rewrites the code label (or a mask
 * when covered) and repaints only the ring's box. setCovered goes through it. ringBox derives the
 * ring's place from the code label's geometry, so it follows the layout.
 */
#include "ConflictCard.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <QVBoxLayout>
#include <utility>

#include "ui/accounts/CodeText.h"
#include "ui/accounts/TimerRing.h"
#include "ui/theme/KestrovaTheme.h"

namespace kestrova {
namespace {

// Side of the ring in pixels; it also sets the code row's right margin, the label's minimum height
// and ringBox.
constexpr int ringSize = 30;

const QColor raised{0x26, 0x2A, 0x35};
const QColor border{0x33, 0x38, 0x46};

// Wrapped and mouse-selectable, so long names fit the card and can be copied.
QLabel* line(const QString& text, const char* name, const QString& style) {
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(style);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

ConflictCard::ConflictCard(const QString& title, OTPAccount version, const QDateTime& now,
                           QWidget* parent)
    : QFrame(parent), version_(std::move(version)), now_(now) {
    setMinimumHeight(112);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(7);
    column->addWidget(line(title, "cardTitle",
                           QStringLiteral("color: #B9A6FF; font-size: 12px; font-weight: 700;")));
    column->addWidget(line(heading(version_.issuer, version_.label), "cardHeading",
                           QStringLiteral("font-size: 15px; font-weight: 600;")));
    column->addWidget(
        line(version_.label, "cardLabel", QStringLiteral("color: #9AA0B0; font-size: 12px;")));
    column->addWidget(line(modificationTime(version_.updatedAt), "cardUpdatedAt",
                           QStringLiteral("color: #9AA0B0; font-size: 11px;")));

    auto* codeRow = new QHBoxLayout;
    // Right margin of ringSize + 8 = 38 px: the label ends at width − 52, the ring starts at width
    // − 44, leaving an 8 px gap.
    codeRow->setContentsMargins(0, 4, ringSize + 8, 0);
    code_ = new QLabel;
    code_->setObjectName(QStringLiteral("cardCode"));
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    codeFont.setPixelSize(22);
    codeFont.setWeight(QFont::DemiBold);
    code_->setFont(codeFont);
    // At least as tall as the ring, which is centred on this label, so the ring never spills out
    // of the row.
    code_->setMinimumHeight(ringSize);
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codeRow->addWidget(code_, 1);
    column->addLayout(codeRow);
    column->addStretch(1);
    // Fills the code label for the first time; until then it is empty.
    setNow(now);
}

QString ConflictCard::heading(const std::optional<QString>& issuer, const QString& label) {
    // Blank means empty after trimming: an issuer of "  " falls back to the label, while " GitHub"
    // is returned with its spaces.
    if (issuer && !issuer->trimmed().isEmpty()) return *issuer;
    return label;
}

QString ConflictCard::modificationTime(const QDateTime& time) {
    const QLocale locale;
    // The locale's long date with the month abbreviated and no weekday: "13 дек. 2026 г.".
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    dateFormat.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    dateFormat.remove(QRegularExpression(QStringLiteral("dddd[,]?\\s*")));
    // Converted once, so the date and the time both come from the local-time value.
    const QDateTime local = time.toLocalTime();
    return locale.toString(local.date(), dateFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::ShortFormat);
}

void ConflictCard::setNow(const QDateTime& now) {
    now_ = now;
    // Covered shows a fixed mask, and CodeText::display is not called for it.
    code_->setText(covered_ ? QStringLiteral("••• •••") : CodeText::display(version_, now_));
    // Only the ring's box is repainted; the label repaints itself when its text changes.
    update(ringBox());
}

void ConflictCard::setCovered(bool covered) {
    covered_ = covered;
    // Re-renders with the stored time, so covering never moves the clock.
    setNow(now_);
}

QString ConflictCard::code() const {
    return code_->text();
}

QRect ConflictCard::ringBox() const {
    const QRect codeBox = code_->geometry();
    // 14 px from the right edge, the same as the column margin, and centred on the label: for
    // width 270 and a label centred at y 120 the box is (226, 105, 30, 30).
    return {width() - 14 - ringSize, codeBox.center().y() - ringSize / 2, ringSize, ringSize};
}

void ConflictCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(raised);
    // The half-pixel inset puts the 1 px border on whole pixels inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    if (!covered_) TimerRing::paint(painter, ringBox(), now_, version_.periodSeconds);
}

}  // namespace kestrova
