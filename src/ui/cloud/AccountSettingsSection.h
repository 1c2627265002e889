#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace kestrova {

class AppStore;
class ChangePasswordView;
class DeleteAccountView;

// The "Аккаунт Kestrova" block of the settings: signed in, the address, the state of the
// synchronisation and the password, deletion and sign-out buttons; signed out, a way to sign in.
class AccountSettingsSection : public QWidget {
    Q_OBJECT

public:
    explicit AccountSettingsSection(AppStore& store, QWidget* parent = nullptr);

    // The sheets this block opened, while they are open.
    ChangePasswordView* changePasswordView() const;
    DeleteAccountView* deleteAccountView() const;
    bool isSigningOut() const { return signingOut_; }

    void openChangePassword();
    void openDeleteAccount();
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
};

}  // namespace kestrova
