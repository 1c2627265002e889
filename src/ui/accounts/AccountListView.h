#pragma once

#include <QListView>

#include <memory>

#include "core/otp/OTPAccount.h"

class QMenu;
class QMessageBox;
class QTimer;

namespace kestrova {

class AccountListModel;
class AppStore;
class Clock;

// The list of account rows. One timer per window moves the codes once a second; only the rows
// on screen are painted, so only they compute a code.
class AccountListView : public QListView {
    Q_OBJECT

public:
    explicit AccountListView(AppStore& store, QWidget* parent = nullptr);

    AccountListModel* accountModel() const { return model_; }

    // One beat of the timer: every code and ring moves to the clock's time.
    void tick();
    // The row's copy button: its code without spaces goes to the clipboard.
    void copy(int row);
    // The row's actions menu (also its context menu), not yet shown; it deletes itself on close.
    QMenu* actionsMenu(int row);
    // Asks before deleting; the alert is open (window-modal) when this returns.
    QMessageBox* confirmDelete(int row);

signals:
    // The menu's "Редактировать": the window opens the editor on this account.
    void editRequested(const kestrova::OTPAccount& account);
    // The row's conflict mark: the window opens the conflict dialog on this account.
    void conflictRequested(const kestrova::OTPAccount& account);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateDragMode();

    AppStore& store_;
    std::shared_ptr<Clock> clock_;
    AccountListModel* model_;
    QTimer* timer_;
};

}  // namespace kestrova
