#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kestrova {

class AppStore;
class RevealingSecureField;

// Changes the account's password, or sets a first one for an account that signs in by e-mail
// code only. The service then ends every session, so a success signs this computer out.
class ChangePasswordView : public QDialog {
    Q_OBJECT

public:
    explicit ChangePasswordView(AppStore& store, QWidget* parent = nullptr);
    ~ChangePasswordView() override;

    // The profile's, or true while there is no profile.
    bool hasPassword() const;
    bool isWorking() const { return working_; }
    void submit();
    void callEnded(bool succeeded);

    void done(int result) override;

private:
    void refresh();
    void wipe();

    AppStore& store_;
    bool working_ = false;
    QLabel* title_;
    RevealingSecureField* current_;
    RevealingSecureField* newPassword_;
    RevealingSecureField* repeated_;
    QPushButton* submit_;
};

}  // namespace kestrova
