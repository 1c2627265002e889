/*
 * Runs the dialog that changes or sets the account password. refresh() recomputes the title,
 * whether the current-password field is shown and whether submit is allowed. It runs on each field
 * edit, on each profile change and around a call. submit() sends the store's changePassword call,
 * and callEnded() closes the dialog on success or re-enables the form. The three fields are wiped,
 * with their signals blocked, on each close and again on destruction.
 */
#include "ChangePasswordView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/AppStore.h"
#include "ui/cloud/DialogParts.h"
#include "ui/cloud/InputRules.h"
#include "ui/cloud/RevealingSecureField.h"

namespace kestrova {

ChangePasswordView::ChangePasswordView(AppStore& store, QWidget* parent)
    : QDialog(parent),
      store_(store),
      title_(dialogTitle(QString())),
      current_(new RevealingSecureField(QStringLiteral("Текущий пароль"))),
      newPassword_(
          new RevealingSecureField(QStringLiteral("Новый пароль (%1)").arg(passwordLengthRule()))),
      repeated_(new RevealingSecureField(QStringLiteral("Повторите новый пароль"))),
      submit_(dialogButton(QStringLiteral("submitButton"), QString(), "primaryButton")) {
    setObjectName(QStringLiteral("changePasswordView"));
    setModal(true);
    setProperty("dialog", QStringLiteral("kept"));
    setFixedWidth(440);
    current_->setObjectName(QStringLiteral("currentPasswordField"));
    newPassword_->setObjectName(QStringLiteral("newPasswordField"));
    repeated_->setObjectName(QStringLiteral("repeatedPasswordField"));
    auto* cancel =
        dialogButton(QStringLiteral("cancelButton"), QStringLiteral("Отмена"), "secondaryButton");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(submit_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(12);
    column->addWidget(title_);
    column->addWidget(current_);
    column->addWidget(newPassword_);
    column->addWidget(repeated_);
    column->addWidget(
        dialogText(QStringLiteral("После смены пароля все сессии будут завершены."), true));
    column->addLayout(buttons);

    RevealingSecureField::placeRevealButtonsLast({current_, newPassword_, repeated_});
    for (RevealingSecureField* field : {current_, newPassword_, repeated_}) {
        connect(field, &RevealingSecureField::textChanged, this, &ChangePasswordView::refresh);
    }
    connect(&store_, &AppStore::accountProfileChanged, this, &ChangePasswordView::refresh);
    // When the privacy cover comes up, any shown password is hidden; uncovering does not reveal it
    // again.
    connect(&store_, &AppStore::privacyCoveredChanged, this, [this] {
        if (!store_.privacyCovered()) return;
        for (RevealingSecureField* field : {current_, newPassword_, repeated_}) {
            field->setRevealed(false);
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(submit_, &QPushButton::clicked, this, &ChangePasswordView::submit);
    refresh();
}

ChangePasswordView::~ChangePasswordView() {
    // Also clears the fields when the dialog is destroyed without passing through done().
    wipe();
}

bool ChangePasswordView::hasPassword() const {
    const std::optional<AccountProfile>& profile = store_.accountProfile();
    // A missing profile counts as having a password, so the current-password field is shown and
    // required.
    return !profile || profile->hasPassword;
}

void ChangePasswordView::refresh() {
    const bool withPassword = hasPassword();
    const QString title =
        withPassword ? QStringLiteral("Сменить пароль") : QStringLiteral("Задать пароль");
    setWindowTitle(title);
    title_->setText(title);
    current_->setVisible(withPassword);
    submit_->setText(withPassword ? QStringLiteral("Сменить") : QStringLiteral("Задать"));
    const QString next = newPassword_->text();
    // With a password set, "abcdefgh" typed in both fields plus a non-empty current password
    // enables submit. Seven graphemes, a mismatch, an empty current password or a call in progress
    // disables it.
    submit_->setEnabled(!working_ && graphemeCount(next) >= 8 && next == repeated_->text() &&
                        !(withPassword && current_->text().isEmpty()));
}

void ChangePasswordView::submit() {
    // Repeats refresh()'s rule, so a disabled submit, or a second one while working, sends
    // nothing.
    if (!submit_->isEnabled()) return;
    working_ = true;
    refresh();
    const std::optional<QString> current =
        hasPassword() ? std::optional<QString>(current_->text()) : std::nullopt;
    // Passed as a QPointer, which becomes null if the dialog is deleted before the store answers.
    const QPointer<QObject> view(this);
    whenAnswered(view, store_.changePassword(current, newPassword_->text()),
                 [this](bool ok) { callEnded(ok); });
}

void ChangePasswordView::callEnded(bool succeeded) {
    working_ = false;
    if (succeeded) {
        accept();
        return;
    }
    // On failure the fields keep their text, and refresh() enables submit again.
    refresh();
}

void ChangePasswordView::done(int result) {
    wipe();
    QDialog::done(result);
}

void ChangePasswordView::wipe() {
    for (RevealingSecureField* field : {current_, newPassword_, repeated_}) {
        // Blocked so that wiping sends no textChanged into refresh() while the dialog is closing
        // or being destroyed.
        const QSignalBlocker quiet(field);
        field->wipe();
    }
}

}  // namespace kestrova
