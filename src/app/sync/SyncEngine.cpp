/*
 * Runs the synchronisation between the account list and the service, with every call made through
 * AuthorizedCaller so that a 401 renews the tokens. sync() first awaits pushPending(), which
 * drives pushEach() and announces list changes once. It then lists the vault since the user's
 * cursor, merges the items, takes the order and the profile's e-mail, persists and moves the
 * cursor. syncOrder() reads the remote order, normalises the local one against it and uploads it.
 * Failures that nobody awaits end in reportFailure(), and each coroutine holds a QPointer to
 * itself and stops after any await that outlived the engine.
 */
#include "SyncEngine.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <map>

#include "app/sync/SessionExpiredError.h"
#include "core/api/APIErrors.h"
#include "core/sync/SyncConflictResolver.h"
#include "core/sync/VaultMerge.h"
#include "core/sync/VaultOrderNormalizer.h"

namespace kestrova {
namespace {

// The service holds a newer version than the one the upload was based on.
bool isStale(const APIError& error) {
    // HTTP 412 Precondition Failed answers an If-Match that carried a version the service no
    // longer holds; callers treat it as something to pull, not as a failure.
    return error.statusCode() == 412;
}

}  // namespace

// Every await may outlast the store (the window closed mid-run): after each one, a run whose
// engine is gone ends without touching anything.

SyncEngine::SyncEngine(AppServices services, AccountList* accounts, CloudState* cloud,
                       AuthorizedCaller* caller, std::function<QCoro::Task<>()> persist,
                       QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      accounts_(accounts),
      cloud_(cloud),
      caller_(caller),
      persist_(std::move(persist)) {}

QString SyncEngine::syncCursorKey(const std::optional<QString>& email) {
    // Without an e-mail, every such session shares the single key ending in "anonymous".
    return QLatin1String(cursorPrefix) + email.value_or(QStringLiteral("anonymous"));
}

std::optional<QDateTime> SyncEngine::syncCursor(const std::optional<QString>& email) const {
    return services_.preferences->date(syncCursorKey(email));
}

// A linear search by local id; the index is valid only until the list changes, so callers find it
// again after each await.
std::optional<std::size_t> SyncEngine::indexOf(const QUuid& id) const {
    const auto& accounts = accounts_->accounts();
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        if (accounts[i].id == id) return i;
    }
    return std::nullopt;
}

QCoro::Task<> SyncEngine::sync() {
    emit syncRequested();
    // isSyncing is set before the first await, so a call arriving during any await of this run
    // returns here.
    if (!cloud_->session() || cloud_->isSyncing()) co_return;
    AuthSession session = *cloud_->session();
    // The cursor is read and written under the e-mail the run started with, even if the profile
    // later changes session.email; otherwise the two would use different keys.
    const std::optional<QString> cursorEmail = session.email;
    cloud_->setSyncing(true);

    const QPointer<SyncEngine> alive(this);
    try {
        const bool refusedAsStale = co_await pushPending();
        if (!alive) co_return;

        // A refresh during the push may have replaced the tokens; taking the published session
        // lets later calls start with the current access token.
        if (cloud_->session()) session = *cloud_->session();
        // An upload refused as stale waits for the newer item; the cursor may already be past
        // it (another change of this computer's was based on it), so the whole vault is pulled.
        const std::optional<QDateTime> since =
            refusedAsStale ? std::nullopt : syncCursor(cursorEmail);
        auto listing = caller_->call(session, [since](APIClient& api, QString token) {
            return api.listVault(token, since);
        });
        const std::vector<RemoteVaultItem> items = co_await std::move(listing);
        if (!alive) co_return;

        if (cloud_->session()) session = *cloud_->session();
        VaultMerge::merge(list(), items, services_.clock->now());
        emit accountsChanged();

        const VaultOrder order = co_await caller_->call(
            session, [](APIClient& api, QString token) { return api.vaultOrder(token); });
        if (!alive) co_return;
        VaultMerge::takeOrder(list(), order);
        emit accountsChanged();

        const AccountProfile profile = co_await caller_->call(
            session, [](APIClient& api, QString token) { return api.profile(token); });
        if (!alive) co_return;
        // Only while still signed in: after a sign-out during the profile call, writing the
        // session back would sign the user in again.
        if (cloud_->session()) {
            AuthSession updated = *cloud_->session();
            updated.email = profile.email;
            cloud_->setSession(updated);
            co_await services_.storage->saveSession(updated);
            if (!alive) co_return;
        }

        // The cursor moves only after the vault is written, so a run that stops here pulls the
        // same items next time.
        co_await persist_();
        if (!alive) co_return;

        // The cursor becomes the newest updatedAt among the received items rather than the clock,
        // so items written on the service meanwhile are not skipped. For example, items at t1 < t2
        // set it to t2, and an empty listing leaves it unchanged.
        const auto newest = std::max_element(
            items.begin(), items.end(),
            [](const auto& a, const auto& b) { return a.updatedAt < b.updatedAt; });
        if (newest != items.end()) {
            services_.preferences->setDate(syncCursorKey(cursorEmail), newest->updatedAt);
        }
        cloud_->setLastSyncAt(services_.clock->now());
        // Reaching this point means the service answered, so the offline and address-confirmation
        // states are cleared.
        cloud_->setOffline(false);
        cloud_->setNeedsEmailVerification(false);
        cloud_->setSyncing(false);
        co_return;
    } catch (const SessionExpiredError&) {
        // Signed out already, with the reason.
    } catch (const std::exception& error) {
        if (alive) reportFailure(error);
    }
    if (!alive) co_return;
    // The success path cleared isSyncing before co_return; this line clears it after any caught
    // failure.
    cloud_->setSyncing(false);
}

void SyncEngine::reportFailure(const std::exception& error) {
    const auto* transport = dynamic_cast<const TransportError*>(&error);
    // A non-transport failure means the service was reached, so it also sets online and drops the
    // previous connection problem.
    cloud_->setOffline(transport != nullptr,
                       transport ? std::optional(transport->description()) : std::nullopt);
    if (transport) {
        // Offline is a state the window shows quietly, and the changes wait for the connection.
        // A connection that cannot be made secure is not: someone may be in the way.
        if (transport->code() == TransportError::Code::secureConnectionFailed) {
            cloud_->reportError(error);
        }
        return;
    }
    const auto* refused = dynamic_cast<const APIError*>(&error);
    // A 403 leaves isOffline false, which the call above has already set.
    if (refused && refused->statusCode() == 403) {
        // The vault waits for the address to be confirmed: the window asks for the code.
        cloud_->setNeedsEmailVerification(true);
        return;
    }
    cloud_->reportError(error);
}

QCoro::Task<bool> SyncEngine::pushPending() {
    const QPointer<SyncEngine> alive(this);
    PushOutcome outcome;
    // The outcome lives in this frame and pushEach() writes to it through a pointer, so whatever
    // changed before a failure is still announced before the rethrow.
    try {
        auto push = pushEach(&outcome);
        co_await std::move(push);
    } catch (...) {
        if (alive && outcome.changed) emit accountsChanged();
        throw;
    }
    if (alive && outcome.changed) emit accountsChanged();
    co_return outcome.refusedAsStale;
}

QCoro::Task<> SyncEngine::pushEach(PushOutcome* outcome) {
    const QPointer<SyncEngine> alive(this);
    // The count is taken once, so accounts added during the push wait for the next run.
    const std::size_t count = accounts_->accounts().size();
    for (std::size_t i = 0; i < count; ++i) {
        // A sign-out during an earlier upload stops the push.
        if (!cloud_->session()) co_return;
        // The list may have shrunk while an earlier upload was in flight.
        if (i >= accounts_->accounts().size()) co_return;
        const AuthSession session = *cloud_->session();
        // A copy, because the list may be reallocated while the upload is in flight.
        const OTPAccount account = accounts_->accounts()[i];

        switch (account.syncStatus) {
            case SyncStatus::localOnly:
            case SyncStatus::pendingCreate:
            case SyncStatus::pendingUpdate: {
                // localOnly and pendingCreate both create; only pendingUpdate patches the existing
                // item.
                const bool create = account.syncStatus != SyncStatus::pendingUpdate;
                auto call =
                    caller_->call(session, [account, create](APIClient& api, QString token) {
                        return create ? api.create(account, token) : api.update(account, token);
                    });
                std::optional<RemoteVaultItem> answered;
                try {
                    answered = co_await std::move(call);
                } catch (const APIError& error) {
                    if (!isStale(error)) throw;
                }
                if (!alive) co_return;
                // Left empty only by a 412: the account stays pending and the pull that follows
                // fetches the newer item.
                if (!answered) {
                    outcome->refusedAsStale = true;
                    break;
                }
                const RemoteVaultItem& answer = *answered;
                if (VaultMerge::takeAnswer(list(), answer, account, services_.clock->now())) {
                    outcome->changed = true;
                } else if (create) {
                    // Removed here while the service was making it: the item goes again, or the
                    // next pull would bring the account back.
                    const AuthSession current = cloud_->session().value_or(session);
                    auto erase =
                        caller_->call(current, [remoteID = answer.id, version = answer.version](
                                                   APIClient& api, QString token) {
                            return api.deleteItem(remoteID, token, version);
                        });
                    co_await std::move(erase);
                    if (!alive) co_return;
                }
                break;
            }
            case SyncStatus::pendingDelete: {
                bool refused = false;
                // An account never uploaded has nothing to delete on the service and goes straight
                // to synced.
                if (account.remoteID) {
                    auto call = caller_->call(
                        session, [remoteID = *account.remoteID, version = account.version](
                                     APIClient& api, QString token) {
                            return api.deleteItem(remoteID, token, version);
                        });
                    try {
                        co_await std::move(call);
                    } catch (const APIError& error) {
                        if (!isStale(error)) throw;
                        refused = true;
                    }
                    if (!alive) co_return;
                }
                if (refused) {
                    outcome->refusedAsStale = true;
                } else if (const auto index = indexOf(account.id)) {
                    list()[*index].syncStatus = SyncStatus::synced;
                    outcome->changed = true;
                }
                break;
            }
            case SyncStatus::synced:
            // Conflicts are not pushed; they wait for keepLocalVersion or acceptRemoteVersion.
            case SyncStatus::conflict:
                break;
        }
    }
}

QCoro::Task<> SyncEngine::syncOrder() {
    emit orderSyncRequested();
    if (!cloud_->session()) co_return;
    const AuthSession started = *cloud_->session();
    const QPointer<SyncEngine> alive(this);
    // At most two passes: a 409 on the first sets clash and loops, while a second 409 is reported
    // like any other failure.
    for (int run = 0; run < 2; ++run) {
        bool clash = false;
        try {
            auto upload = uploadOrder(started);
            co_await std::move(upload);
            co_return;
        } catch (const APIError& error) {
            clash = error.statusCode() == 409 && run == 0;
            if (!clash && alive) reportFailure(error);
        } catch (const SessionExpiredError&) {
            // Signed out already, with the reason.
        } catch (const std::exception& error) {
            if (alive) reportFailure(error);
        }
        // Any failure other than the first 409, or an engine that is gone, ends the upload.
        if (!clash || !alive) co_return;
    }
}

QCoro::Task<> SyncEngine::uploadOrder(AuthSession fallback) {
    const QPointer<SyncEngine> alive(this);
    // Each call takes the session published at that moment, and falls back to the one syncOrder
    // started with if nobody is signed in.
    const AuthSession reading = cloud_->session().value_or(fallback);
    const VaultOrder remote = co_await caller_->call(
        reading, [](APIClient& api, QString token) { return api.vaultOrder(token); });
    if (!alive) co_return;

    std::vector<const OTPAccount*> live;
    for (const OTPAccount& account : accounts_->accounts()) {
        // Deleted accounts are left out, and accounts without a remote id are dropped below, since
        // the service orders only its own items.
        if (!account.deletedAt) live.push_back(&account);
    }
    // A stable sort keeps the list order among accounts with equal sortOrder.
    std::stable_sort(live.begin(), live.end(),
                     [](const auto* a, const auto* b) { return a->sortOrder < b->sortOrder; });
    std::vector<QUuid> localOrder;
    for (const OTPAccount* account : live) {
        if (account->remoteID) localOrder.push_back(*account->remoteID);
    }

    VaultOrder upload;
    upload.itemIds = VaultOrderNormalizer::normalize(localOrder, remote.itemIds);
    // The version just read goes back with the upload; the 409 handling in syncOrder then tries
    // once more from a fresh read.
    upload.version = remote.version;
    upload.updatedAt = remote.updatedAt;
    const AuthSession writing = cloud_->session().value_or(fallback);
    auto write = caller_->call(writing, [upload](APIClient& api, QString token) {
        return api.updateOrder(upload, token);
    });
    co_await std::move(write);
}

QCoro::Task<> SyncEngine::keepLocalVersion(QUuid id) {
    const auto index = indexOf(id);
    if (!index) co_return;
    // The resolved account is persisted before the run, so sync() pushes it as an update.
    list()[*index] = SyncConflictResolver::keepingLocal(list()[*index]);
    emit accountsChanged();
    const QPointer<SyncEngine> alive(this);
    auto write = persist_();
    co_await std::move(write);
    if (!alive) co_return;
    co_await sync();
}

QCoro::Task<> SyncEngine::acceptRemoteVersion(QUuid id) {
    const auto index = indexOf(id);
    // Nothing happens unless a remote snapshot is held for the account.
    if (!index || !list()[*index].conflictRemote) co_return;
    OTPAccount& account = list()[*index];
    account = SyncConflictResolver::acceptingRemote(*account.conflictRemote, account,
                                                    services_.clock->now());
    emit accountsChanged();
    // Unlike keeping the local version, this only writes the vault and starts no run.
    co_await persist_();
}

}  // namespace kestrova
