#pragma once

#include <QPushButton>

class QLabel;

namespace kestrova {

class AppStore;

// The account box at the foot of the sidebar: the cloud account's state in two lines, where
// the states of synchronisation are told quietly (offline with the changes that wait, a service
// that does not answer, an address to confirm, a session ended on the service). A click opens
// the sign-in dialog when signed out or the address waits for its code, and the account settings
// otherwise.
class AccountSummary : public QPushButton {
    Q_OBJECT

public:
    explicit AccountSummary(AppStore& store, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void refresh();
    // The caption while signed in: how the synchronisation stands.
    QString syncState() const;
    void open();

    AppStore& store_;
    QLabel* title_;
    QLabel* caption_;
};

}  // namespace kestrova
