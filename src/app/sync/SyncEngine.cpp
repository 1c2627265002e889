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

QString canonicalUpper(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

bool isLaterThanLastSync(const QDateTime& updatedAt, const std::optional<QDateTime>& lastSync) {
    return !lastSync || updatedAt > *lastSync;
}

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
    bool expired = false;
    bool offline = false;
    try {
        co_await pushPending();
        if (!alive) co_return;

        if (cloud_->session()) session = *cloud_->session();
        const std::optional<QDateTime> since = syncCursor(cursorEmail);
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
        cloud_->setSyncing(false);
        co_return;
    } catch (const SessionExpiredError&) {
        expired = true;
    } catch (const std::exception& error) {
        offline = dynamic_cast<const TransportError*>(&error) != nullptr;
        if (alive) cloud_->reportError(error);
    }
    if (!alive) co_return;
    if (!expired) cloud_->setOffline(offline);
    cloud_->setSyncing(false);
}

QCoro::Task<> SyncEngine::pushPending() {
    const QPointer<SyncEngine> alive(this);
    bool changed = false;
    try {
        auto push = pushEach(&changed);
        co_await std::move(push);
    } catch (...) {
        if (alive && changed) emit accountsChanged();
        throw;
    }
    if (alive && changed) emit accountsChanged();
}

QCoro::Task<> SyncEngine::pushEach(bool* changed) {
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
                const RemoteVaultItem answer = co_await std::move(call);
                if (!alive) co_return;
                if (applyAnswer(answer, account)) {
                    *changed = true;
                } else if (create) {
                    // Removed here while the service was making it: the item goes again, or the
                    // next pull would bring the account back.
                    std::function<QCoro::Task<RemoteVaultItem>(QString)> erase =
                        [api, remoteID = answer.id](QString token) {
                            return api->deleteItem(remoteID, token);
                        };
                    const AuthSession current = cloud_->session().value_or(session);
                    co_await caller_->authorized<RemoteVaultItem>(current, std::move(erase));
                    if (!alive) co_return;
                }
                break;
            }
            case SyncStatus::pendingDelete: {
                if (account.remoteID) {
                    std::function<QCoro::Task<RemoteVaultItem>(QString)> erase =
                        [api, remoteID = *account.remoteID](QString token) {
                            return api->deleteItem(remoteID, token);
                        };
                    co_await caller_->authorized<RemoteVaultItem>(session, std::move(erase));
                    if (!alive) co_return;
                }
                if (const auto index = indexOf(account.id)) {
                    list()[*index].syncStatus = SyncStatus::synced;
                    *changed = true;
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
            if (account.syncStatus == SyncStatus::pendingUpdate &&
                isLaterThanLastSync(item.updatedAt, account.lastSyncedAt)) {
                account.syncStatus = SyncStatus::conflict;
                if (item.payload) account.conflictRemote = snapshotOf(item);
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
            if (!clash && alive) cloud_->reportError(error);
        } catch (const std::exception& error) {
            if (alive) cloud_->reportError(error);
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
