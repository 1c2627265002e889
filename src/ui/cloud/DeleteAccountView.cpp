/*
 * Runs the delete-account dialog: refresh enables Delete only while no call runs and the password
 * field is not empty, submit passes the password to the store's deleteAccount, and callEnded
 * accepts on success or re-enables the button on failure, keeping the password for another try.
 * The password is wiped in done, whatever way the dialog closes, and again in the destructor.
 */
#include "DeleteAccountView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "app/AppStore.h"
#include "ui/cloud/DialogParts.h"
#include "ui/cloud/RevealingSecureField.h"

namespace kestrova {

DeleteAccountView::DeleteAccountView(AppStore& store, QWidget* parent)
    : QDialog(parent),
      store_(store),
      password_(new RevealingSecureField(QStringLiteral("Текущий пароль"))),
      delete_(dialogButton(QStringLiteral("deleteButton"), QStringLiteral("Удалить навсегда"),
                           "destructiveButton")) {
    setObjectName(QStringLiteral("deleteAccountView"));
    setWindowTitle(QStringLiteral("Удалить аккаунт навсегда?"));
    setModal(true);
    setProperty("dialog", QStringLiteral("kept"));
    setFixedWidth(460);
    password_->setObjectName(QStringLiteral("passwordField"));
    auto* cancel =
        dialogButton(QStringLiteral("cancelButton"), QStringLiteral("Отмена"), "secondaryButton");

    auto* warning = new QLabel;
    warning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(delete_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(12);
    column->addWidget(warning, 0, Qt::AlignHCenter);
    column->addWidget(dialogTitle(QStringLiteral("Удалить аккаунт навсегда?")));
    column->addWidget(dialogText(QStringLiteral("Все коды, сессии и данные аккаунта будут удалены "
                                                "без возможности восстановления."),
                                 true));
    column->addWidget(password_);
    column->addLayout(buttons);

    // Each edit re-runs refresh, so emptying the field disables the button at once.
    connect(password_, &RevealingSecureField::textChanged, this, &DeleteAccountView::refresh);
    // Only covering masks the field; uncovering changes nothing, so it stays masked until revealed
    // again.
    connect(&store_, &AppStore::privacyCoveredChanged, this, [this] {
        if (store_.privacyCovered()) password_->setRevealed(false);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(delete_, &QPushButton::clicked, this, &DeleteAccountView::submit);
    refresh();
}

DeleteAccountView::~DeleteAccountView() {
    // Blocks the field's signals so that whatever the wipe emits does not run refresh on a dialog
    // being destroyed.
    const QSignalBlocker quiet(password_);
    password_->wipe();
}

void DeleteAccountView::refresh() {
    delete_->setEnabled(!working_ && !password_->text().isEmpty());
}

void DeleteAccountView::submit() {
    // submit is public, so it rechecks the button: an empty password or a call already running
    // makes it return without sending a second request.
    if (!delete_->isEnabled()) return;
    working_ = true;
    refresh();
    const QPointer<QObject> view(this);
    whenAnswered(view, store_.deleteAccount(password_->text()), [this](bool ok) { callEnded(ok); });
}

void DeleteAccountView::callEnded(bool succeeded) {
    working_ = false;
    if (succeeded) {
        accept();
        return;
    }
    refresh();
}

void DeleteAccountView::done(int result) {
    {
        const QSignalBlocker quiet(password_);
        password_->wipe();
    }
    QDialog::done(result);
}

}  // namespace kestrova
