#include "VaultMerge.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <optional>

#include "core/sync/SyncConflictResolver.h"

namespace kestrova::VaultMerge {
namespace {

// Given to an account pulled without its secret until a later pull brings it.
const QString placeholderSecret = QStringLiteral("AAAAAAAAAAAAAAAA");

QString canonicalUpper(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<std::size_t> indexOf(const std::vector<OTPAccount>& accounts, const QUuid& id) {
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        if (accounts[i].id == id) return i;
    }
    return std::nullopt;
}

// The first position of every remote id and of every id, so that each item finds its account
// without a search of the list. Kept exact as the merge goes: applying an item can give an
// account another remote id, and new accounts are appended.
class Positions {
public:
    explicit Positions(const std::vector<OTPAccount>& accounts) : accounts_(accounts) {
        for (std::size_t i = accounts.size(); i-- > 0;) {
            if (accounts[i].remoteID) byRemoteID_.insert(*accounts[i].remoteID, i);
            byID_.insert(accounts[i].id, i);
        }
    }

    // The first account the item names either way: by its remote id, or by its client id when
    // that is an id in canonical upper case (parsed once here rather than formatted for every
    // account).
    std::optional<std::size_t> match(const RemoteVaultItem& item) const {
        std::optional<std::size_t> matched = first(byRemoteID_, item.id);
        if (item.clientId) {
            const QUuid client = QUuid::fromString(*item.clientId);
            if (!client.isNull() && canonicalUpper(client) == *item.clientId) {
                const std::optional<std::size_t> byClient = first(byID_, client);
                if (byClient && (!matched || *byClient < *matched)) matched = byClient;
            }
        }
        return matched;
    }

    bool holdsID(const QUuid& id) const { return byID_.contains(id); }

    // The account at `index` went from remote id `previous` to `current`.
    void moved(std::size_t index, const std::optional<QUuid>& previous, const QUuid& current) {
        const std::optional<std::size_t> held = first(byRemoteID_, current);
        if (!held || *held > index) byRemoteID_.insert(current, index);
        // The old remote id now leads to the next account that has it, if any.
        if (previous && first(byRemoteID_, *previous) == index) {
            byRemoteID_.remove(*previous);
            for (std::size_t i = index + 1; i < accounts_.size(); ++i) {
                if (accounts_[i].remoteID == previous) {
                    byRemoteID_.insert(*previous, i);
                    break;
                }
            }
        }
    }

    // An account appended at `index`: no account here holds either key yet.
    void appended(std::size_t index, const OTPAccount& account) {
        byRemoteID_.insert(*account.remoteID, index);
        byID_.insert(account.id, index);
    }

private:
    static std::optional<std::size_t> first(const QHash<QUuid, std::size_t>& positions,
                                            const QUuid& key) {
        const auto found = positions.constFind(key);
        if (found == positions.cend()) return std::nullopt;
        return *found;
    }

    const std::vector<OTPAccount>& accounts_;
    QHash<QUuid, std::size_t> byRemoteID_;
    QHash<QUuid, std::size_t> byID_;
};

// A pulled item that matched `account`; true when it is to be applied.
bool settle(OTPAccount& account, const RemoteVaultItem& item) {
    using SyncConflictResolver::PulledItem;
    switch (SyncConflictResolver::pulled(account, item)) {
        case PulledItem::apply:
            return true;
        case PulledItem::holdAsConflict:
            account.syncStatus = SyncStatus::conflict;
            // A newer remote change of an open conflict replaces the held one: the user
            // compares with what the service has now.
            if (item.payload) account.conflictRemote = snapshotOf(item);
            return false;
        case PulledItem::keepLocalChange:
            return false;
        case PulledItem::reviveLocalEdit:
            if (account.remoteID != item.id) return false;
            account.version = item.version;
            account.conflictRemote.reset();
            account.syncStatus = SyncStatus::pendingUpdate;
            return false;
    }
    return false;
}

// A new account for an item that matched none; `takenID` says whether an id is in use here.
OTPAccount added(const RemoteVaultItem& item, bool clientIDTaken, std::size_t position,
                 const QDateTime& now) {
    OTPAccount account;
    account.id = item.clientId ? QUuid::fromString(*item.clientId) : QUuid();
    // An id already in use here (a client id in another spelling) would give two accounts one id.
    if (account.id.isNull() || clientIDTaken) account.id = QUuid::createUuid();
    account.secretBase32 = placeholderSecret;
    account.localSecretAvailable = false;
    account.createdAt = item.createdAt;
    account.sortOrder = item.payload->sortOrder.value_or(static_cast<qint64>(position));
    takeItem(account, item, now);
    return account;
}

}  // namespace

void takeItem(OTPAccount& account, const RemoteVaultItem& item, const QDateTime& now) {
    if (!item.payload) return;
    account.takeContent(*item.payload);
    account.remoteID = item.id;
    account.version = item.version;
    account.updatedAt = item.updatedAt;
    account.deletedAt = item.deletedAt;
    account.lastSyncedAt = now;
    account.syncStatus = SyncStatus::synced;
    account.conflictRemote.reset();
}

OTPConflictSnapshot snapshotOf(const RemoteVaultItem& item) {
    OTPConflictSnapshot snapshot;
    if (item.payload) snapshot.payload = *item.payload;
    snapshot.payload.sortOrder.reset();
    snapshot.version = item.version;
    snapshot.updatedAt = item.updatedAt;
    return snapshot;
}

void merge(std::vector<OTPAccount>& accounts, const std::vector<RemoteVaultItem>& items,
           const QDateTime& now) {
    Positions positions(accounts);
    for (const RemoteVaultItem& item : items) {
        if (const std::optional<std::size_t> matched = positions.match(item)) {
            OTPAccount& account = accounts[*matched];
            if (!settle(account, item)) continue;
            const std::optional<QUuid> previous = account.remoteID;
            takeItem(account, item, now);
            if (account.remoteID != previous) positions.moved(*matched, previous, item.id);
            continue;
        }
        if (!item.payload) continue;
        const bool clientIDTaken =
            item.clientId && positions.holdsID(QUuid::fromString(*item.clientId));
        accounts.push_back(added(item, clientIDTaken, accounts.size(), now));
        positions.appended(accounts.size() - 1, accounts.back());
    }
    std::erase_if(accounts, [](const OTPAccount& account) {
        return account.deletedAt && account.syncStatus == SyncStatus::synced;
    });
}

bool takeAnswer(std::vector<OTPAccount>& accounts, const RemoteVaultItem& answer,
                const OTPAccount& sent, const QDateTime& now) {
    // Found again by id: the user may have added, removed or moved accounts meanwhile.
    const std::optional<std::size_t> index = indexOf(accounts, sent.id);
    if (!index) return false;
    OTPAccount& stored = accounts[*index];
    if (stored == sent) {
        takeItem(stored, answer, now);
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

void takeOrder(std::vector<OTPAccount>& accounts, const VaultOrder& order) {
    std::map<QUuid, qint64> places;
    for (std::size_t i = 0; i < order.itemIds.size(); ++i) {
        places.emplace(order.itemIds[i], static_cast<qint64>(i));
    }
    for (OTPAccount& account : accounts) {
        if (!account.remoteID) continue;
        const auto found = places.find(*account.remoteID);
        if (found != places.end()) account.sortOrder = found->second;
    }
}

}  // namespace kestrova::VaultMerge
