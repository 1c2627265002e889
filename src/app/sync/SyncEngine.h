#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/AppServices.h"
#include "app/accounts/AccountList.h"
#include "app/sync/AuthorizedCaller.h"
#include "app/sync/CloudState.h"
#include "core/api/AuthSession.h"
#include "core/api/RemoteVaultItem.h"
#include "core/api/VaultOrder.h"

namespace kestrova {

// Brings the vault and the service into step: pushes the pending local changes one account at
// a time, pulls what changed on the service since the user's cursor and merges it (a remote
// change that meets an unsent local edit is held as a conflict), takes the service's order and
// the profile's e-mail, writes the vault and moves the cursor on. Also uploads the order alone
// after a move, and settles conflicts the way the user chose.
//
// A run never throws: it ends in the cloud state (lastSyncAt, isOffline, an error reported).
// isSyncing is its only guard: a run asked for while one is going is dropped. The account list
// is the store's; every change of it is announced through accountsChanged, and the vault is
// written through `persist`, which reports its own failures.
class SyncEngine : public QObject {
    Q_OBJECT

public:
    static constexpr const char* cursorPrefix = "kestrova.sync.cursor.";

    SyncEngine(AppServices services, AccountList* accounts, CloudState* cloud,
               AuthorizedCaller* caller, std::function<QCoro::Task<>()> persist,
               QObject* parent = nullptr);

    // "kestrova.sync.cursor." followed by the e-mail, or by "anonymous" without one.
    static QString syncCursorKey(const std::optional<QString>& email);
    // The stored cursor of that user; absent unless a date is stored.
    std::optional<QDateTime> syncCursor(const std::optional<QString>& email) const;

    QCoro::Task<> sync();
    // Uploads the local arrangement; a version clash (409) is tried once more from a fresh read.
    QCoro::Task<> syncOrder();

    // Conflict resolutions for the account with this id; nothing happens when it is gone.
    // Keeping the local version queues it as an update and synchronises; accepting the remote
    // one takes the held snapshot and only writes the vault.
    QCoro::Task<> keepLocalVersion(QUuid id);
    QCoro::Task<> acceptRemoteVersion(QUuid id);

    // How a failed call to the service ends when nobody waits for its answer (a run, an order
    // upload, a profile refresh): offline and an unconfirmed address are states the window shows
    // quietly; every other failure is reported.
    void reportFailure(const std::exception& error);

signals:
    void accountsChanged();
    // Announced at every call of sync() and syncOrder(), also when the call does nothing.
    void syncRequested();
    void orderSyncRequested();

private:
    struct PushOutcome {
        bool changed = false;         // the list changed
        bool refusedAsStale = false;  // an upload met a newer version on the service
    };

    // Announces what the uploads changed once, when they end or fail, not at every answer: each
    // announcement makes the window's list copy every row. True when the service refused an
    // upload as based on an older version: that account stays pending, and the pull that
    // follows brings the newer item, which the merge holds as a conflict.
    QCoro::Task<bool> pushPending();
    // The uploads themselves. The outcome lives in the awaiting pushPending(), which outlives
    // this task.
    QCoro::Task<> pushEach(PushOutcome* outcome);

    QCoro::Task<> uploadOrder(AuthSession fallback);

    std::optional<std::size_t> indexOf(const QUuid& id) const;
    std::vector<OTPAccount>& list() { return accounts_->mutableAccounts(); }

    AppServices services_;
    AccountList* accounts_;
    CloudState* cloud_;
    AuthorizedCaller* caller_;
    std::function<QCoro::Task<>()> persist_;
};

}  // namespace kestrova
