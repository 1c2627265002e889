#pragma once

#include <QDateTime>

#include "core/api/RemoteVaultItem.h"
#include "core/otp/OTPAccount.h"
#include "core/otp/OTPConflictSnapshot.h"

namespace kestrova {

// The two ways the user settles an account edited here and on another device before either edit
// reached the other: the whole account is kept or replaced, never merged field by field.
namespace SyncConflictResolver {

// What a pulled item does to the local account it matched.
enum class PulledItem {
    apply,            // the item replaces the account (nothing of this computer's is pending)
    holdAsConflict,   // both sides changed: the user chooses (the snapshot is the item's)
    keepLocalChange,  // the item is what the pending change is based on, or older: it waits
    reviveLocalEdit,  // deleted elsewhere while edited here: the edit goes up again
};

// "Newer" is decided by the item's version against the version the account last took from the
// service (or the held snapshot's), never by comparing this computer's clock with the service's.
// An account that never took this item counts everything as newer.
PulledItem pulled(const OTPAccount& account, const RemoteVaultItem& item);

// A copy queued for re-upload as an update based on the newest version either side has seen
// (the held snapshot's, when it is ahead): the upload replaces exactly what the user compared.
OTPAccount keepingLocal(const OTPAccount& account);

// A copy that carries the service's version, taken from it at `now`. A snapshot without a
// secret keeps the local one; position, favourite mark and ids stay the account's.
OTPAccount acceptingRemote(const OTPConflictSnapshot& remote, const OTPAccount& account,
                           const QDateTime& now);

}  // namespace SyncConflictResolver
}  // namespace kestrova
