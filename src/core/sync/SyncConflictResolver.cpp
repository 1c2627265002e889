#include "SyncConflictResolver.h"

#include <algorithm>

namespace kestrova::SyncConflictResolver {

OTPAccount keepingLocal(const OTPAccount& account) {
    OTPAccount kept = account;
    const qint64 base = kept.conflictRemote ? std::max(kept.version, kept.conflictRemote->version)
                                            : std::max<qint64>(kept.version, 0);
    kept.version = base + 1;
    kept.conflictRemote.reset();
    kept.syncStatus = SyncStatus::pendingUpdate;
    return kept;
}

OTPAccount acceptingRemote(const OTPConflictSnapshot& remote, const OTPAccount& account,
                           const QDateTime& now) {
    OTPAccount accepted = account;
    accepted.issuer = remote.issuer;
    accepted.label = remote.label;
    if (remote.secretBase32) accepted.secretBase32 = *remote.secretBase32;
    accepted.algorithm = remote.algorithm;
    accepted.digits = remote.digits;
    accepted.periodSeconds = remote.periodSeconds;
    accepted.version = remote.version;
    accepted.updatedAt = remote.updatedAt;
    accepted.lastSyncedAt = now;
    accepted.conflictRemote.reset();
    accepted.syncStatus = SyncStatus::synced;
    return accepted;
}

}  // namespace kestrova::SyncConflictResolver
