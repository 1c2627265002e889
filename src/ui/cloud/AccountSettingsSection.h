#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QMessageBox;
class QPushButton;
class QStackedWidget;

namespace kestrova {

class AppStore;
class ChangePasswordView;
class DeleteAccountView;

// The "Аккаунт Kestrova" block of the settings: signed in, the address, the state of the
// synchronisation and the password, deletion and sign-out buttons; signed out, a way to sign in.
// Signing out takes every code off this computer, so it is confirmed first.
class AccountSettingsSection : public QWidget {
    Q_OBJECT

public:
    explicit AccountSettingsSection(AppStore& store, QWidget* parent = nullptr);

    // The dialogs this block opened, while they are open.
    ChangePasswordView* changePasswordView() const;
    DeleteAccountView* deleteAccountView() const;
    // The question before signing out, while it is up.
    QMessageBox* signOutConfirmation() const;
    bool isSigningOut() const { return signingOut_; }

    void openChangePassword();
    void openDeleteAccount();
    // Asks first; the confirmation signs out.
    void confirmSignOut();
    void signOut();
    void signIn();
    void signOutEnded();

private:
    void refresh();

    AppStore& store_;
    bool signingOut_ = false;
    QStackedWidget* pages_;
    QLabel* email_;
    QLabel* syncState_;
    QPushButton* password_;
    QPushButton* delete_;
    QPushButton* signOut_;
    QPointer<ChangePasswordView> changePassword_;
    QPointer<DeleteAccountView> deleteAccount_;
    QPointer<QMessageBox> signOutConfirmation_;
};

}  // namespace kestrova
