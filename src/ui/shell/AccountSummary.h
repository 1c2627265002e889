#pragma once

#include <QPushButton>

class QLabel;

namespace kestrova {

class AppStore;

// The account box at the foot of the sidebar: the cloud account's state in two lines. A click
// opens the sign-in when signed out and the account settings when signed in.
class AccountSummary : public QPushButton {
    Q_OBJECT

public:
    explicit AccountSummary(AppStore& store, QWidget* parent = nullptr);

private:
    void refresh();
    void open();

    AppStore& store_;
    QLabel* title_;
    QLabel* caption_;
};

}  // namespace kestrova
