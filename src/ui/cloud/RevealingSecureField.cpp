/*
 * Combines a password line edit and an eye button in one row and keeps the text masked until the
 * button is clicked. Clicking goes through setRevealed, which always sets the echo mode, the icon,
 * the tooltip and the accessible name together, so they match revealed_. The edit's textChanged is
 * re-emitted as this widget's own signal. The destructor empties the text with that signal
 * blocked. placeRevealButtonsLast reorders Tab focus across several fields at once.
 */
#include "RevealingSecureField.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>

namespace kestrova {
namespace {

// An eye, crossed out when `slashed`; drawn so it does not depend on the desktop's icon theme.
QIcon eyeIcon(bool slashed) {
    // Drawn at 40 px and shown at the button's 16 px icon size, so the scaled-down curves stay
    // smooth.
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0x9A, 0xA0, 0xB0), 3);
    painter.setPen(pen);
    QPainterPath outline;
    // Two quadratic curves from (4,20) to (36,20) and back, bent over (20,2) and under (20,38),
    // make the almond outline; the filled 5 px circle at its centre is the pupil.
    outline.moveTo(4, 20);
    outline.quadTo(20, 2, 36, 20);
    outline.quadTo(20, 38, 4, 20);
    painter.drawPath(outline);
    painter.setBrush(pen.color());
    painter.drawEllipse(QPointF(20, 20), 5, 5);
    if (slashed) painter.drawLine(QPointF(7, 33), QPointF(33, 7));
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

RevealingSecureField::RevealingSecureField(const QString& placeholder, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit), button_(new QToolButton) {
    edit_->setObjectName(QStringLiteral("secureText"));
    edit_->setPlaceholderText(placeholder);
    edit_->setEchoMode(QLineEdit::Password);
    // Asks input methods not to predict, capitalise or remember what is typed, as for any hidden
    // password.
    edit_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase | Qt::ImhHiddenText);
    button_->setObjectName(QStringLiteral("revealButton"));
    button_->setAutoRaise(true);
    button_->setFixedSize(20, 20);
    button_->setIconSize(QSize(16, 16));
    // TabFocus only: a click on the button leaves keyboard focus in the edit, yet Tab still
    // reaches the button.
    button_->setFocusPolicy(Qt::TabFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(edit_, 1);
    row->addWidget(button_);

    connect(edit_, &QLineEdit::textChanged, this, &RevealingSecureField::textChanged);
    // Toggles from revealed_, which setRevealed always keeps in step with the echo mode.
    connect(button_, &QToolButton::clicked, this, [this] { setRevealed(!revealed_); });
    // Sets the first icon, tooltip and accessible name; without this call the button would start
    // blank.
    setRevealed(false);
}

RevealingSecureField::~RevealingSecureField() {
    // The owner may be half gone already: it hears nothing of this last change.
    const QSignalBlocker quiet(this);
    // The edit still emits textChanged, but the forwarded signal is emitted by this widget, which
    // the blocker silences.
    wipe();
}

void RevealingSecureField::placeRevealButtonsLast(
    std::initializer_list<RevealingSecureField*> fields) {
    // First loop chains the edits, second continues from the last edit through the buttons: for
    // fields a, b the order is a.edit, b.edit, a.button, b.button. An empty list changes nothing.
    QWidget* previous = nullptr;
    for (RevealingSecureField* field : fields) {
        if (previous) QWidget::setTabOrder(previous, field->edit_);
        previous = field->edit_;
    }
    for (RevealingSecureField* field : fields) {
        QWidget::setTabOrder(previous, field->button_);
        previous = field->button_;
    }
}

QString RevealingSecureField::text() const {
    return edit_->text();
}

void RevealingSecureField::setText(const QString& text) {
    edit_->setText(text);
}

void RevealingSecureField::wipe() {
    // setText, unlike clear(), also drops the undo history that holds the earlier text.
    edit_->setText(QString());
}

void RevealingSecureField::setRevealed(bool revealed) {
    revealed_ = revealed;
    edit_->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    button_->setIcon(eyeIcon(revealed));
    const QString label =
        revealed ? QStringLiteral("Скрыть пароль") : QStringLiteral("Показать пароль");
    button_->setToolTip(label);
    button_->setAccessibleName(label);
}

}  // namespace kestrova
