/*
 * Runs the password reset request on two stacked pages, the form (index 0) and the confirmation
 * (index 1). send hands the typed address to the store's requestPasswordReset and marks the dialog
 * sending; callEnded clears that and, on success only, sets sent_, which switches to the
 * confirmation page for good, as nothing resets it. refresh derives the page, the confirmation
 * text and the Send button's state from sent_, sending_ and the address.
 */
#include "ForgotPasswordView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/AppStore.h"
#include "ui/cloud/DialogParts.h"

namespace kestrova {

ForgotPasswordView::ForgotPasswordView(AppStore& store, const QString& email, QWidget* parent)
    : QDialog(parent),
      store_(store),
      pages_(new QStackedWidget),
      email_(new QLineEdit(email)),
      send_(dialogButton(QStringLiteral("sendLinkButton"), QStringLiteral("Отправить ссылку"),
                         "primaryButton")),
      sentText_(dialogText(QString(), true)) {
    setObjectName(QStringLiteral("forgotPasswordView"));
    setWindowTitle(QStringLiteral("Восстановление пароля"));
    setModal(true);
    setProperty("dialog", QStringLiteral("kept"));
    setFixedWidth(420);
    email_->setObjectName(QStringLiteral("emailField"));
    email_->setPlaceholderText(QStringLiteral("Email"));
    sentText_->setObjectName(QStringLiteral("sentText"));

    auto* form = new QWidget;
    auto* cancel =
        dialogButton(QStringLiteral("cancelButton"), QStringLiteral("Отмена"), "secondaryButton");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(send_);
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(12);
    formColumn->addWidget(dialogText(QStringLiteral("Введите email аккаунта Kestrova."), true));
    formColumn->addWidget(email_);
    formColumn->addLayout(buttons);

    auto* sent = new QWidget;
    auto* doneButton =
        dialogButton(QStringLiteral("doneButton"), QStringLiteral("Готово"), "primaryButton");
    auto* sentColumn = new QVBoxLayout(sent);
    sentColumn->setContentsMargins(0, 0, 0, 0);
    sentColumn->setSpacing(12);
    sentColumn->addWidget(sentText_);
    sentColumn->addWidget(doneButton, 0, Qt::AlignRight);

    pages_->addWidget(form);
    pages_->addWidget(sent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(14);
    column->addWidget(dialogTitle(QStringLiteral("Восстановление пароля")));
    column->addWidget(pages_);

    connect(email_, &QLineEdit::textChanged, this, &ForgotPasswordView::refresh);
    connect(send_, &QPushButton::clicked, this, &ForgotPasswordView::send);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(doneButton, &QPushButton::clicked, this, &QDialog::accept);
    // The address given to the constructor was set before the textChanged connection, so this call
    // sets the initial state: a prefilled address with an @ starts with Send enabled.
    refresh();
}

void ForgotPasswordView::send() {
    // send is public, so it rechecks the button rather than start a second request while one runs
    // or with an address lacking @.
    if (!send_->isEnabled()) return;
    sending_ = true;
    refresh();
    const QPointer<QObject> view(this);
    whenAnswered(view, store_.requestPasswordReset(email_->text()),
                 [this](bool ok) { callEnded(ok); });
}

void ForgotPasswordView::callEnded(bool succeeded) {
    sending_ = false;
    // A failure leaves the form and its address as they were, with Send enabled again.
    if (succeeded) sent_ = true;
    refresh();
}

void ForgotPasswordView::refresh() {
    pages_->setCurrentIndex(sent_ ? 1 : 0);
    sentText_->setText(
        QStringLiteral("Если аккаунт существует, ссылка для смены пароля отправлена на ") +
        email_->text());
    // The only check on the address is an @: "a@b" enables Send, "ab" does not.
    send_->setEnabled(!sending_ && email_->text().contains(QLatin1Char('@')));
}

}  // namespace kestrova
