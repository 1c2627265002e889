#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace kestrova {

class AppStore;

// The password reset request, a dialog of the sign-in dialog: the service mails a link to the
// address. The answer is the same whether or not the address has an account.
class ForgotPasswordView : public QDialog {
    Q_OBJECT

public:
    ForgotPasswordView(AppStore& store, const QString& email, QWidget* parent = nullptr);

    bool isSent() const { return sent_; }
    void send();
    void callEnded(bool succeeded);

private:
    void refresh();

    AppStore& store_;
    bool sent_ = false;
    bool sending_ = false;
    QStackedWidget* pages_;
    QLineEdit* email_;
    QPushButton* send_;
    QLabel* sentText_;
};

}  // namespace kestrova
