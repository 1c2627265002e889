#pragma once

#include <QDialog>

#include "core/otp/OTPAccount.h"

class QPushButton;
class QTimer;

namespace kestrova {

class AppStore;
class ConflictCard;

// The dialog that settles a synchronisation conflict: this computer's version and the other
// device's side by side, each with its live code, and the choice between them or none yet. It
// shows the account as it was when the dialog opened.
class ConflictResolutionView : public QDialog {
    Q_OBJECT

public:
    ConflictResolutionView(AppStore& store, OTPAccount account, QWidget* parent = nullptr);

    const OTPAccount& account() const { return account_; }
    ConflictCard* localCard() const { return localCard_; }
    // Absent when the account holds no snapshot of the other version.
    ConflictCard* remoteCard() const { return remoteCard_; }

    // The other device's version as an account: the snapshot's fields over the local record,
    // the local secret where the snapshot carries none.
    static OTPAccount remoteVersion(const OTPAccount& account);

private:
    void keepLocal();
    void acceptRemote();
    void tick();
    void followCover();

    AppStore& store_;
    OTPAccount account_;
    ConflictCard* localCard_;
    ConflictCard* remoteCard_ = nullptr;
    QTimer* timer_;
};

}  // namespace kestrova
