#pragma once

#include <QDialog>

#include <optional>
#include <vector>

#include "core/otp/OTPAccount.h"

class QListWidget;
class QPushButton;

namespace kestrova {

// Several codes were found on the screens: the user picks the one to add by issuer and account
// name. The secrets are not shown.
class ScreenCodeChooser : public QDialog {
    Q_OBJECT

public:
    ScreenCodeChooser(std::vector<OTPAccount> accounts, QWidget* parent = nullptr);

    // The account picked when the dialog was accepted.
    std::optional<OTPAccount> chosen() const;

private:
    std::vector<OTPAccount> accounts_;
    QListWidget* list_;
    QPushButton* add_;
};

}  // namespace kestrova
