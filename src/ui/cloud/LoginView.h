#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kestrova {

class AppStore;
class ForgotPasswordView;
class RevealingSecureField;

// The sign-in dialog: a password sign-in or registration, a sign-in with a code sent by e-mail,
// and after a registration (or a sign-in to an address never confirmed) the e-mail verification.
// Errors go to the store's errorMessage, which the main window shows; the dialog stays as it was
// after a failure.
class LoginView : public QDialog {
    Q_OBJECT

public:
    // What the last call to the store was, for the step that follows it.
    enum class Step { signIn, registration, requestCode, confirmCode, verify };

    explicit LoginView(AppStore& store, QWidget* parent = nullptr);
    ~LoginView() override;

    bool isLoading() const { return loading_; }
    bool isRegistering() const { return register_; }
    bool awaitingVerification() const { return awaitingVerification_; }
    bool emailCodeMode() const { return emailCodeMode_; }
    bool emailCodeSent() const { return emailCodeSent_; }
    // The password reset dialog, while it is open.
    ForgotPasswordView* forgotPasswordView() const;

    // The actions of the buttons.
    void submit();
    void confirmVerification();
    void toggleRegister();
    void toggleEmailCodeMode();
    void openForgotPassword();

    // The end of a call `submit` or `confirmVerification` started.
    void callEnded(Step step, bool succeeded);

    void done(int result) override;

private:
    QWidget* buildSignInPage();
    QWidget* buildVerificationPage();
    void refresh();
    void fitToForm();
    void wipe();

    AppStore& store_;
    bool register_ = false;
    bool loading_ = false;
    bool awaitingVerification_ = false;
    bool emailCodeMode_ = false;
    bool emailCodeSent_ = false;

    QWidget* signInPage_ = nullptr;
    QWidget* verificationPage_ = nullptr;
    QLabel* title_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* emailCode_ = nullptr;
    RevealingSecureField* password_ = nullptr;
    QPushButton* primary_ = nullptr;
    QPushButton* forgotLink_ = nullptr;
    QPushButton* modeLink_ = nullptr;
    QPushButton* registerLink_ = nullptr;
    QLabel* verificationText_ = nullptr;
    QLineEdit* verificationCode_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* resend_ = nullptr;
    QPointer<ForgotPasswordView> forgot_;
};

}  // namespace kestrova
