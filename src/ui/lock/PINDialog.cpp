/*
 * A modal dialog that sets a new PIN, typed twice, or removes the PIN after the current one is
 * typed. refresh enables the confirm button only when the PIN is long enough, both entries match
 * (set mode only) and no attempt is running. confirm passes the PIN to the store's setPIN or
 * disablePIN. closeWhenAccepted then reports the result, and the dialog either accepts or clears
 * its fields for another try.
 */
#include "PINDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

#include "app/AppStore.h"
#include "app/Plural.h"
#include "core/storage/LocalLockManager.h"

namespace kestrova {
namespace {

// The dialog may have been closed by the user while the store worked.
QCoro::Task<> closeWhenAccepted(QPointer<PINDialog> dialog, QCoro::Task<bool> attempt,
                                std::function<void(bool)> done) {
    const bool accepted = co_await std::move(attempt);
    // If the dialog has been destroyed during the attempt, the pointer is null and the callback is
    // not called.
    if (dialog) done(accepted);
}

// The lock manager's rule, where the new PIN is typed.
QString newPINPlaceholder() {
    constexpr int length = LocalLockManager::minimumPINLength;
    // %1 receives the minimum length, and %2 the word form that Plural::form picks for that
    // number.
    return QStringLiteral("Новый PIN (минимум %1 %2)")
        .arg(length)
        .arg(Plural::form(length, QStringLiteral("цифра"), QStringLiteral("цифры"),
                          QStringLiteral("цифр")));
}

// Input in these fields is masked, in both modes.
QLineEdit* secureField(const QString& name, const QString& placeholder) {
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

}  // namespace

PINDialog::PINDialog(AppStore& store, Mode mode, QWidget* parent)
    : QDialog(parent),
      store_(store),
      mode_(mode),
      pin_(secureField(QStringLiteral("pinField"),
                       mode == Mode::set ? newPINPlaceholder() : QStringLiteral("Текущий PIN"))),
      repeated_(secureField(QStringLiteral("repeatedField"), QStringLiteral("Повторите PIN"))),
      confirm_(new QPushButton(mode == Mode::set ? QStringLiteral("Сохранить")
                                                 : QStringLiteral("Отключить"))) {
    setObjectName(QStringLiteral("pinDialog"));
    const QString title =
        mode == Mode::set ? QStringLiteral("Настроить PIN") : QStringLiteral("Отключить PIN");
    setWindowTitle(title);
    setModal(true);
    // Behind the lock screen: see ContentView::followCover.
    setProperty("dialog", QStringLiteral("kept"));
    auto* heading = new QLabel(title);
    heading->setProperty("screenTitle", true);
    confirm_->setObjectName(QStringLiteral("confirmButton"));
    confirm_->setProperty("primaryButton", true);
    // As the default button, confirm is clicked when Enter is pressed in either field, but only
    // while refresh has it enabled.
    confirm_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("secondaryButton", true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(12);
    column->addWidget(heading);
    column->addWidget(pin_);
    column->addWidget(repeated_);
    column->addLayout(buttons);
    // The repeat field appears only in set mode, and refresh ignores it in disable mode.
    repeated_->setVisible(mode == Mode::set);
    setMinimumWidth(340);

    connect(pin_, &QLineEdit::textChanged, this, &PINDialog::refresh);
    connect(repeated_, &QLineEdit::textChanged, this, &PINDialog::refresh);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &PINDialog::confirm);
    refresh();
}

void PINDialog::refresh() {
    const bool longEnough = pin_->text().size() >= LocalLockManager::minimumPINLength;
    // Disable mode never compares the two fields, so a hidden, empty repeat field does not block
    // it.
    const bool matches = mode_ == Mode::disable || repeated_->text() == pin_->text();
    confirm_->setEnabled(longEnough && matches && !working_);
}

void PINDialog::confirm() {
    // This repeats refresh's conditions, including the rule of one attempt at a time.
    if (!confirm_->isEnabled()) return;
    working_ = true;
    // refresh now disables the button, so a second press cannot start another attempt while this
    // one runs.
    refresh();
    auto attempt =
        mode_ == Mode::set ? store_.setPIN(pin_->text()) : store_.disablePIN(pin_->text());
    closeWhenAccepted(this, std::move(attempt), [this](bool accepted) {
        working_ = false;
        if (accepted) {
            // Only an accepted PIN closes the dialog; after a refusal it stays open.
            accept();
            return;
        }
        // A refused PIN is typed afresh, not after what was refused.
        pin_->clear();
        repeated_->clear();
        pin_->setFocus();
        refresh();
    });
}

}  // namespace kestrova
