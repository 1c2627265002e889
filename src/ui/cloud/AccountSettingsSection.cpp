/*
 * Shows the signed-in or signed-out page of the cloud account block from the AppStore's session,
 * refreshing on each store signal that affects its labels. The password dialog, the delete dialog
 * and the sign-out question are each opened at most once at a time. They are held through
 * QPointers that go null when those windows delete themselves on close. Signing out runs the
 * store's logout coroutine; signingOut_ keeps the button disabled until signOutEnded() clears it.
 */
#include "AccountSettingsSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/AppStore.h"
#include "ui/cloud/ChangePasswordView.h"
#include "ui/cloud/DeleteAccountView.h"
#include "ui/cloud/DialogParts.h"

namespace kestrova {
namespace {

// Awaits the logout task, then reports back only if the section still exists: the QPointer is null
// if the widget was deleted during logout, so no call reaches a destroyed object.
QCoro::Task<> endWhenSignedOut(QPointer<AccountSettingsSection> section, QCoro::Task<> logout) {
    co_await std::move(logout);
    if (section) section->signOutEnded();
}

}  // namespace

AccountSettingsSection::AccountSettingsSection(AppStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      pages_(new QStackedWidget),
      email_(new QLabel),
      syncState_(new QLabel),
      password_(dialogButton(QStringLiteral("changePasswordButton"), QString(), "secondaryButton")),
      delete_(dialogButton(QStringLiteral("deleteAccountButton"),
                           QStringLiteral("Удалить аккаунт…"), "secondaryButton")),
      // Not just "Выйти": the same word in the File menu quits, and this one empties the vault.
      signOut_(dialogButton(QStringLiteral("signOutButton"), QStringLiteral("Выйти из аккаунта"),
                            "secondaryButton")) {
    setObjectName(QStringLiteral("accountSettings"));
    email_->setObjectName(QStringLiteral("accountEmail"));
    email_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    syncState_->setObjectName(QStringLiteral("syncState"));
    syncState_->setProperty("secondary", true);

    auto* signedIn = new QWidget;
    signedIn->setObjectName(QStringLiteral("signedInPage"));
    auto* emailRow = new QHBoxLayout;
    auto* emailCaption = new QLabel(QStringLiteral("Email"));
    emailCaption->setProperty("secondary", true);
    emailRow->addWidget(emailCaption);
    emailRow->addStretch(1);
    emailRow->addWidget(email_);
    auto* inColumn = new QVBoxLayout(signedIn);
    inColumn->setContentsMargins(0, 0, 0, 0);
    inColumn->addLayout(emailRow);
    inColumn->addWidget(syncState_);
    // Left-aligned so each button keeps its own width instead of stretching across the column.
    for (QPushButton* button : {password_, delete_, signOut_}) {
        inColumn->addWidget(button, 0, Qt::AlignLeft);
    }

    auto* signedOut = new QWidget;
    signedOut->setObjectName(QStringLiteral("signedOutPage"));
    auto* signInButton =
        dialogButton(QStringLiteral("signInButton"), QStringLiteral("Войти"), "primaryButton");
    auto* outColumn = new QVBoxLayout(signedOut);
    outColumn->setContentsMargins(0, 0, 0, 0);
    outColumn->addWidget(new QLabel(QStringLiteral("Не подключён")));
    outColumn->addWidget(signInButton, 0, Qt::AlignLeft);

    // The order matters: refresh() selects index 0 when signed in and 1 when signed out.
    pages_->addWidget(signedIn);
    pages_->addWidget(signedOut);
    auto* title = new QLabel(QStringLiteral("Аккаунт Kestrova"));
    title->setProperty("brandTitle", true);
    auto* column = new QVBoxLayout(this);
    column->addWidget(title);
    column->addWidget(pages_);
    column->addStretch(1);

    connect(password_, &QPushButton::clicked, this, &AccountSettingsSection::openChangePassword);
    connect(delete_, &QPushButton::clicked, this, &AccountSettingsSection::openDeleteAccount);
    connect(signOut_, &QPushButton::clicked, this, &AccountSettingsSection::confirmSignOut);
    connect(signInButton, &QPushButton::clicked, this, &AccountSettingsSection::signIn);
    // Each of these five store signals can change what refresh() shows, so each triggers a full
    // refresh.
    for (auto changed :
         {&AppStore::sessionChanged, &AppStore::accountProfileChanged, &AppStore::isSyncingChanged,
          &AppStore::isOfflineChanged, &AppStore::lastSyncAtChanged}) {
        connect(&store_, changed, this, &AccountSettingsSection::refresh);
    }
    // Runs once so the page and labels match the store before any signal arrives.
    refresh();
}

void AccountSettingsSection::refresh() {
    const std::optional<AuthSession>& session = store_.session();
    // With no session the sign-in page is shown and the other labels are left as they were.
    pages_->setCurrentIndex(session ? 0 : 1);
    if (!session) return;
    email_->setText(session->email.value_or(QString()));
    // The order decides the text: offline wins over syncing, and syncing over the last sync time,
    // so an offline store shows "Нет подключения" even while a sync is flagged.
    if (store_.isOffline()) {
        syncState_->setText(QStringLiteral("Нет подключения"));
    } else if (store_.isSyncing()) {
        syncState_->setText(QStringLiteral("Синхронизация…"));
    } else if (store_.lastSyncAt()) {
        // Only the time of day in the locale's short form, such as "Обновлено 14:05"; the date is
        // not shown.
        const QString time =
            QLocale().toString(store_.lastSyncAt()->toLocalTime().time(), QLocale::ShortFormat);
        syncState_->setText(QStringLiteral("Обновлено %1").arg(time));
    } else {
        syncState_->setText(QStringLiteral("Синхронизация включена"));
    }
    // The same rule as the password dialog's, so the button and the dialog it opens agree.
    const std::optional<AccountProfile>& profile = store_.accountProfile();
    // An unknown profile counts as having a password, so the button offers to change it rather
    // than set it.
    const bool hasPassword = !profile || profile->hasPassword;
    password_->setText(hasPassword ? QStringLiteral("Сменить пароль…")
                                   : QStringLiteral("Задать пароль…"));
    signOut_->setEnabled(!signingOut_);
}

ChangePasswordView* AccountSettingsSection::changePasswordView() const {
    return changePassword_;
}

DeleteAccountView* AccountSettingsSection::deleteAccountView() const {
    return deleteAccount_;
}

void AccountSettingsSection::openChangePassword() {
    // A second click while the dialog is open does nothing; the QPointer clears itself when the
    // dialog deletes itself on close, which allows a new one.
    if (changePassword_) return;
    changePassword_ = new ChangePasswordView(store_, this);
    changePassword_->setAttribute(Qt::WA_DeleteOnClose);
    changePassword_->open();
}

void AccountSettingsSection::openDeleteAccount() {
    if (deleteAccount_) return;
    deleteAccount_ = new DeleteAccountView(store_, this);
    deleteAccount_->setAttribute(Qt::WA_DeleteOnClose);
    deleteAccount_->open();
}

QMessageBox* AccountSettingsSection::signOutConfirmation() const {
    return signOutConfirmation_;
}

void AccountSettingsSection::confirmSignOut() {
    // Neither a second question nor one while a sign-out is already under way.
    if (signingOut_ || signOutConfirmation_) return;
    signOutConfirmation_ = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Выйти из аккаунта?"),
        QStringLiteral("Все коды будут удалены с этого компьютера. В облаке Kestrova они "
                       "сохранятся: войдите снова, чтобы вернуть их сюда."),
        QMessageBox::NoButton, this);
    signOutConfirmation_->setObjectName(QStringLiteral("signOutConfirmation"));
    signOutConfirmation_->setAttribute(Qt::WA_DeleteOnClose);
    // Closed by the lock screen like the other passing dialogs (ContentView::followCover).
    signOutConfirmation_->setProperty("dialog", QStringLiteral("transient"));
    QPushButton* leave = signOutConfirmation_->addButton(QStringLiteral("Выйти из аккаунта"),
                                                         QMessageBox::DestructiveRole);
    leave->setObjectName(QStringLiteral("confirmSignOutButton"));
    leave->setProperty("destructiveButton", true);
    QPushButton* cancel =
        signOutConfirmation_->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelSignOutButton"));
    // Cancel is both the default and the Escape button, so Enter or Escape keeps the codes.
    signOutConfirmation_->setDefaultButton(cancel);
    signOutConfirmation_->setEscapeButton(cancel);
    // Only the leave button is connected; cancelling just closes the box, which deletes itself.
    connect(leave, &QPushButton::clicked, this, &AccountSettingsSection::signOut);
    signOutConfirmation_->open();
}

void AccountSettingsSection::signOut() {
    if (signingOut_) return;
    // Set before refresh() so the sign-out button is disabled while logout runs, and a repeated
    // call returns early.
    signingOut_ = true;
    refresh();
    // The task is not awaited here; signOutEnded() runs when it finishes, if this section is still
    // alive.
    endWhenSignedOut(this, store_.logout());
}

void AccountSettingsSection::signOutEnded() {
    signingOut_ = false;
    refresh();
}

void AccountSettingsSection::signIn() {
    // The settings go first, so the sign-in dialog is not opened behind them.
    store_.setPresentSettings(false);
    store_.setPresentLogin(true);
}

}  // namespace kestrova
