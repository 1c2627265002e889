#include "SyncConflictResolver.h"

#include <algorithm>

namespace kestrova::SyncConflictResolver {

namespace {

// The item holds what the account shows (its position aside): both sides made the same change,
// as when an upload reached the service but its answer was lost.
bool sameContent(const OTPAccount& account, const RemoteVaultItem& item) {
    if (!item.payload || item.deletedAt) return false;
    VaultPayload local = account.payload();
    local.sortOrder = item.payload->sortOrder;
    return local == *item.payload;
}

}  // namespace

PulledItem pulled(const OTPAccount& account, const RemoteVaultItem& item) {
    qint64 seen = account.version;
    if (account.conflictRemote) seen = std::max(seen, account.conflictRemote->version);
    const bool newer = account.remoteID != item.id || item.version > seen;
    switch (account.syncStatus) {
        case SyncStatus::pendingUpdate:
        case SyncStatus::conflict:
            if (!newer) return PulledItem::keepLocalChange;
            if (sameContent(account, item)) return PulledItem::apply;
            // A deletion leaves nothing to compare the edit with; losing a code is worse than
            // keeping one the other device let go.
            if (item.deletedAt) return PulledItem::reviveLocalEdit;
            return PulledItem::holdAsConflict;
        case SyncStatus::pendingDelete:
            // A change made elsewhere after what this deletion was based on wins over it.
            return newer ? PulledItem::apply : PulledItem::keepLocalChange;
        case SyncStatus::localOnly:
        case SyncStatus::pendingCreate:
        case SyncStatus::synced:
            break;
    }
    return PulledItem::apply;
}

OTPAccount keepingLocal(const OTPAccount& account) {
    OTPAccount kept = account;
    // The kept edit now replaces the newest version this computer has seen of the item: the
    // upload says it is based on that one, so the service takes it unless yet another change
    // came in meanwhile (which comes back as a conflict).
    kept.version = kept.conflictRemote ? std::max(kept.version, kept.conflictRemote->version)
                                       : std::max<qint64>(kept.version, 0);
    kept.conflictRemote.reset();
    kept.syncStatus = SyncStatus::pendingUpdate;
    return kept;
}

OTPAccount acceptingRemote(const OTPConflictSnapshot& remote, const OTPAccount& account,
                           const QDateTime& now) {
    OTPAccount accepted = account;
    accepted.takeContent(remote.payload);
    accepted.version = remote.version;
    accepted.updatedAt = remote.updatedAt;
    accepted.lastSyncedAt = now;
    accepted.conflictRemote.reset();
    accepted.syncStatus = SyncStatus::synced;
    return accepted;
}

}  // namespace kestrova::SyncConflictResolver
