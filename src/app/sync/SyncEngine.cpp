#include "SyncEngine.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <map>

#include "api/APIErrors.h"
#include "sync/SessionExpiredError.h"
#include "sync/SyncConflictResolver.h"
#include "sync/VaultOrderNormalizer.h"

namespace kestrova {
namespace {

// Given to an account pulled without its secret until a later pull brings it.
const QString placeholderSecret = QStringLiteral("AAAAAAAAAAAAAAAA");

// The service holds a newer version than the one the upload was based on.
bool isStale(const APIError& error) {
    return error.statusCode() == 412;
}

QString canonicalUpper(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

using SyncConflictResolver::PulledItem;

OTPConflictSnapshot snapshotOf(const RemoteVaultItem& item) {
    const VaultPayload& payload = *item.payload;
    OTPConflictSnapshot snapshot;
    snapshot.issuer = payload.issuer;
    snapshot.label = payload.label;
    snapshot.secretBase32 = payload.secretBase32;
    snapshot.algorithm = payload.algorithm;
    snapshot.digits = payload.digits;
    snapshot.periodSeconds = payload.periodSeconds;
    snapshot.version = item.version;
    snapshot.updatedAt = item.updatedAt;
    return snapshot;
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
    return QLatin1String(cursorPrefix) + email.value_or(QStringLiteral("anonymous"));
}

std::optional<QDateTime> SyncEngine::syncCursor(const std::optional<QString>& email) const {
    return services_.preferences->date(syncCursorKey(email));
}

std::optional<std::size_t> SyncEngine::indexOf(const QUuid& id) const {
    const auto& accounts = accounts_->accounts();
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        if (accounts[i].id == id) return i;
    }
    return std::nullopt;
}

QCoro::Task<> SyncEngine::sync() {
    emit syncRequested();
    if (!cloud_->session() || cloud_->isSyncing()) co_return;
    AuthSession session = *cloud_->session();
    const std::optional<QString> cursorEmail = session.email;
    cloud_->setSyncing(true);

    const QPointer<SyncEngine> alive(this);
    const std::shared_ptr<APIClient> api = services_.api;
    try {
        const bool refusedAsStale = co_await pushPending();
        if (!alive) co_return;

        if (cloud_->session()) session = *cloud_->session();
        // An upload refused as stale waits for the newer item; the cursor may already be past
        // it (another change of this computer's was based on it), so the whole vault is pulled.
        const std::optional<QDateTime> since =
            refusedAsStale ? std::nullopt : syncCursor(cursorEmail);
        std::function<QCoro::Task<std::vector<RemoteVaultItem>>(QString)> list =
            [api, since](QString token) { return api->listVault(token, since); };
        const std::vector<RemoteVaultItem> items =
            co_await caller_->authorized<std::vector<RemoteVaultItem>>(session, std::move(list));
        if (!alive) co_return;

        if (cloud_->session()) session = *cloud_->session();
        merge(items);
        emit accountsChanged();

        std::function<QCoro::Task<VaultOrder>(QString)> readOrder = [api](QString token) {
            return api->vaultOrder(token);
        };
        const VaultOrder order =
            co_await caller_->authorized<VaultOrder>(session, std::move(readOrder));
        if (!alive) co_return;
        apply(order);
        emit accountsChanged();

        std::function<QCoro::Task<AccountProfile>(QString)> readProfile = [api](QString token) {
            return api->profile(token);
        };
        const AccountProfile profile =
            co_await caller_->authorized<AccountProfile>(session, std::move(readProfile));
        if (!alive) co_return;
        if (cloud_->session()) {
            AuthSession updated = *cloud_->session();
            updated.email = profile.email;
            cloud_->setSession(updated);
            co_await services_.storage->saveSession(updated);
            if (!alive) co_return;
        }

        co_await persist_();
        if (!alive) co_return;

        const auto newest = std::max_element(
            items.begin(), items.end(),
            [](const auto& a, const auto& b) { return a.updatedAt < b.updatedAt; });
        if (newest != items.end()) {
            services_.preferences->setDate(syncCursorKey(cursorEmail), newest->updatedAt);
        }
        cloud_->setLastSyncAt(services_.clock->now());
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
    cloud_->setSyncing(false);
}

void SyncEngine::reportFailure(const std::exception& error) {
    const auto* transport = dynamic_cast<const TransportError*>(&error);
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
    const std::shared_ptr<APIClient> api = services_.api;
    const std::size_t count = accounts_->accounts().size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!cloud_->session()) co_return;
        // The list may have shrunk while an earlier upload was in flight.
        if (i >= accounts_->accounts().size()) co_return;
        const AuthSession session = *cloud_->session();
        const OTPAccount account = accounts_->accounts()[i];

        switch (account.syncStatus) {
            case SyncStatus::localOnly:
            case SyncStatus::pendingCreate:
            case SyncStatus::pendingUpdate: {
                const bool create = account.syncStatus != SyncStatus::pendingUpdate;
                std::function<QCoro::Task<RemoteVaultItem>(QString)> upload =
                    [api, account, create](QString token) {
                        return create ? api->create(account, token) : api->update(account, token);
                    };
                auto call = caller_->authorized<RemoteVaultItem>(session, std::move(upload));
                std::optional<RemoteVaultItem> answered;
                try {
                    answered = co_await std::move(call);
                } catch (const APIError& error) {
                    if (!isStale(error)) throw;
                }
                if (!alive) co_return;
                if (!answered) {
                    outcome->refusedAsStale = true;
                    break;
                }
                const RemoteVaultItem& answer = *answered;
                if (applyAnswer(answer, account)) {
                    outcome->changed = true;
                } else if (create) {
                    // Removed here while the service was making it: the item goes again, or the
                    // next pull would bring the account back.
                    std::function<QCoro::Task<RemoteVaultItem>(QString)> erase =
                        [api, remoteID = answer.id, version = answer.version](QString token) {
                            return api->deleteItem(remoteID, token, version);
                        };
                    const AuthSession current = cloud_->session().value_or(session);
                    co_await caller_->authorized<RemoteVaultItem>(current, std::move(erase));
                    if (!alive) co_return;
                }
                break;
            }
            case SyncStatus::pendingDelete: {
                bool refused = false;
                if (account.remoteID) {
                    std::function<QCoro::Task<RemoteVaultItem>(QString)> erase =
                        [api, remoteID = *account.remoteID, version = account.version](
                            QString token) { return api->deleteItem(remoteID, token, version); };
                    auto call = caller_->authorized<RemoteVaultItem>(session, std::move(erase));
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
            case SyncStatus::conflict:
                break;
        }
    }
}

bool SyncEngine::applyAnswer(const RemoteVaultItem& answer, const OTPAccount& sent) {
    // Found again by id: the user may have added, removed or moved accounts meanwhile. An account
    // that is gone drops the answer.
    const auto index = indexOf(sent.id);
    if (!index) return false;
    OTPAccount& stored = list()[*index];
    if (stored == sent) {
        apply(answer, *index);
        return true;
    }
    // Edited while its upload was in flight: the answer would overwrite the newer edit. The
    // account only learns its item; the edit stays pending (a pull that brings the item before
    // the edit went up holds it as a conflict rather than dropping it).
    if (!answer.payload) return true;
    stored.remoteID = answer.id;
    stored.version = std::max(stored.version, answer.version);
    if (stored.syncStatus == SyncStatus::localOnly ||
        stored.syncStatus == SyncStatus::pendingCreate) {
        stored.syncStatus = SyncStatus::pendingUpdate;
    }
    return true;
}

void SyncEngine::apply(const RemoteVaultItem& item, std::size_t index) {
    if (!item.payload) return;
    const VaultPayload& payload = *item.payload;
    OTPAccount& account = list()[index];
    account.remoteID = item.id;
    account.issuer = payload.issuer;
    account.label = payload.label;
    if (payload.secretBase32) {
        account.secretBase32 = *payload.secretBase32;
        account.localSecretAvailable = true;
    }
    account.algorithm = payload.algorithm;
    account.digits = payload.digits;
    account.periodSeconds = payload.periodSeconds;
    account.version = item.version;
    account.updatedAt = item.updatedAt;
    account.deletedAt = item.deletedAt;
    account.lastSyncedAt = services_.clock->now();
    account.syncStatus = SyncStatus::synced;
    account.conflictRemote.reset();
}

void SyncEngine::merge(const std::vector<RemoteVaultItem>& items) {
    std::vector<OTPAccount>& accounts = list();
    // The first position of every remote id and of every id, so that each item finds its account
    // without a search of the list. Kept exact as the merge goes: applying an item can give an
    // account another remote id, and new accounts are appended.
    QHash<QUuid, std::size_t> byRemoteID;
    QHash<QUuid, std::size_t> byID;
    for (std::size_t i = accounts.size(); i-- > 0;) {
        if (accounts[i].remoteID) byRemoteID.insert(*accounts[i].remoteID, i);
        byID.insert(accounts[i].id, i);
    }
    const auto first = [](const QHash<QUuid, std::size_t>& positions,
                          const QUuid& key) -> std::optional<std::size_t> {
        const auto found = positions.constFind(key);
        if (found == positions.cend()) return std::nullopt;
        return *found;
    };

    for (const RemoteVaultItem& item : items) {
        // An account matches the client id when its id, in canonical upper case, is exactly that
        // text: parsed once here rather than formatted for every account.
        std::optional<QUuid> client;
        if (item.clientId) {
            const QUuid parsed = QUuid::fromString(*item.clientId);
            if (!parsed.isNull() && canonicalUpper(parsed) == *item.clientId) client = parsed;
        }
        // The first account that matches either way.
        std::optional<std::size_t> matched = first(byRemoteID, item.id);
        if (client) {
            const std::optional<std::size_t> byClient = first(byID, *client);
            if (byClient && (!matched || *byClient < *matched)) matched = byClient;
        }
        if (matched) {
            OTPAccount& account = accounts[*matched];
            switch (SyncConflictResolver::pulled(account, item)) {
                case PulledItem::apply:
                    break;
                case PulledItem::holdAsConflict:
                    account.syncStatus = SyncStatus::conflict;
                    // A newer remote change of an open conflict replaces the held one: the user
                    // compares with what the service has now.
                    if (item.payload) account.conflictRemote = snapshotOf(item);
                    continue;
                case PulledItem::keepLocalChange:
                    continue;
                case PulledItem::reviveLocalEdit:
                    if (account.remoteID != item.id) continue;
                    account.version = item.version;
                    account.conflictRemote.reset();
                    account.syncStatus = SyncStatus::pendingUpdate;
                    continue;
            }
            const std::optional<QUuid> previous = account.remoteID;
            apply(item, *matched);
            if (account.remoteID != previous) {
                const std::optional<std::size_t> held = first(byRemoteID, item.id);
                if (!held || *held > *matched) byRemoteID.insert(item.id, *matched);
                // The old remote id now leads to the next account that has it, if any.
                if (previous && first(byRemoteID, *previous) == matched) {
                    byRemoteID.remove(*previous);
                    for (std::size_t i = *matched + 1; i < accounts.size(); ++i) {
                        if (accounts[i].remoteID == previous) {
                            byRemoteID.insert(*previous, i);
                            break;
                        }
                    }
                }
            }
            continue;
        }
        if (!item.payload) continue;

        const VaultPayload& payload = *item.payload;
        OTPAccount added;
        added.id = item.clientId ? QUuid::fromString(*item.clientId) : QUuid();
        // An id already in use here (a client id in another spelling) would give two accounts
        // one id.
        if (added.id.isNull() || byID.contains(added.id)) added.id = QUuid::createUuid();
        added.issuer = payload.issuer;
        added.label = payload.label;
        added.secretBase32 = payload.secretBase32.value_or(placeholderSecret);
        added.localSecretAvailable = payload.secretBase32.has_value();
        added.algorithm = payload.algorithm;
        added.digits = payload.digits;
        added.periodSeconds = payload.periodSeconds;
        added.createdAt = item.createdAt;
        added.updatedAt = item.updatedAt;
        added.deletedAt = item.deletedAt;
        added.remoteID = item.id;
        added.version = item.version;
        added.lastSyncedAt = services_.clock->now();
        added.syncStatus = SyncStatus::synced;
        added.sortOrder = payload.sortOrder.value_or(static_cast<qint64>(accounts.size()));
        // No account here holds either key yet.
        byRemoteID.insert(item.id, accounts.size());
        byID.insert(added.id, accounts.size());
        accounts.push_back(std::move(added));
    }
    std::erase_if(accounts, [](const OTPAccount& account) {
        return account.deletedAt && account.syncStatus == SyncStatus::synced;
    });
}

void SyncEngine::apply(const VaultOrder& order) {
    std::map<QUuid, qint64> positions;
    for (std::size_t i = 0; i < order.itemIds.size(); ++i) {
        // An id listed twice keeps its first position.
        positions.emplace(order.itemIds[i], static_cast<qint64>(i));
    }
    for (OTPAccount& account : list()) {
        if (!account.remoteID) continue;
        const auto found = positions.find(*account.remoteID);
        if (found != positions.end()) account.sortOrder = found->second;
    }
}

QCoro::Task<> SyncEngine::syncOrder() {
    emit orderSyncRequested();
    if (!cloud_->session()) co_return;
    const AuthSession started = *cloud_->session();
    const QPointer<SyncEngine> alive(this);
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
        if (!clash || !alive) co_return;
    }
}

QCoro::Task<> SyncEngine::uploadOrder(AuthSession fallback) {
    const QPointer<SyncEngine> alive(this);
    const std::shared_ptr<APIClient> api = services_.api;
    const AuthSession reading = cloud_->session().value_or(fallback);
    std::function<QCoro::Task<VaultOrder>(QString)> readOrder = [api](QString token) {
        return api->vaultOrder(token);
    };
    const VaultOrder remote =
        co_await caller_->authorized<VaultOrder>(reading, std::move(readOrder));
    if (!alive) co_return;

    std::vector<const OTPAccount*> live;
    for (const OTPAccount& account : accounts_->accounts()) {
        if (!account.deletedAt) live.push_back(&account);
    }
    std::stable_sort(live.begin(), live.end(),
                     [](const auto* a, const auto* b) { return a->sortOrder < b->sortOrder; });
    std::vector<QUuid> localOrder;
    for (const OTPAccount* account : live) {
        if (account->remoteID) localOrder.push_back(*account->remoteID);
    }

    VaultOrder upload;
    upload.itemIds = VaultOrderNormalizer::normalize(localOrder, remote.itemIds);
    upload.version = remote.version;
    upload.updatedAt = remote.updatedAt;
    const AuthSession writing = cloud_->session().value_or(fallback);
    std::function<QCoro::Task<VaultOrder>(QString)> writeOrder = [api, upload](QString token) {
        return api->updateOrder(upload, token);
    };
    auto write = caller_->authorized<VaultOrder>(writing, std::move(writeOrder));
    co_await std::move(write);
}

QCoro::Task<> SyncEngine::keepLocalVersion(QUuid id) {
    const auto index = indexOf(id);
    if (!index) co_return;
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
    if (!index || !list()[*index].conflictRemote) co_return;
    OTPAccount& account = list()[*index];
    account = SyncConflictResolver::acceptingRemote(*account.conflictRemote, account,
                                                    services_.clock->now());
    emit accountsChanged();
    co_await persist_();
}

}  // namespace kestrova
