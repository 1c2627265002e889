#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QUuid>

#include <map>
#include <memory>
#include <vector>

#include "core/otp/OTPAccount.h"

namespace kestrova {

class AppStore;
class Clock;

// The store's visibleAccounts as a list model. Codes are computed when a row is asked for them,
// so only rows on screen cost a code; every one of them is computed at the same `now`, which
// moves only when the view's timer ticks.
class AccountListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        LabelRole = Qt::UserRole + 1,
        CodeRole,      // the code as shown, or "Ошибка"
        CopiedRole,    // the "Скопировано" feedback is up
        ConflictRole,  // the account waits for a conflict to be resolved
        WaitingRole    // signed in, the account's change is not on the service yet
    };

    // Codes are computed at the time of the clock the store runs on.
    explicit AccountListModel(AppStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    // A drag in the list: the store renumbers the accounts and the list follows its answer.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                  const QModelIndex& destinationParent, int destinationChild) override;

    const OTPAccount& account(int row) const { return accounts_.at(static_cast<size_t>(row)); }
    QDateTime now() const { return now_; }
    // Moves the time of every code and ring; the view repaints what is on screen.
    void setNow(const QDateTime& now);

    // Shows "Скопировано" on the row for 1.4 seconds of the clock; a later copy of the same row
    // starts its own 1.4 seconds.
    void markCopied(const QUuid& id);

private:
    void reload();
    void clearCopied(const QUuid& id, int generation);
    int rowOf(const QUuid& id) const;
    friend class CopiedFeedback;

    AppStore& store_;
    std::shared_ptr<Clock> clock_;
    std::vector<OTPAccount> accounts_;
    QDateTime now_;
    std::map<QUuid, int> copied_;  // id → generation of its latest copy
    int copyGeneration_ = 0;
};

}  // namespace kestrova
