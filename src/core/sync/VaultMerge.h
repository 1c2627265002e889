#pragma once

#include <QDateTime>

#include <vector>

#include "core/api/RemoteVaultItem.h"
#include "core/api/VaultOrder.h"
#include "core/otp/OTPAccount.h"
#include "core/otp/OTPConflictSnapshot.h"

namespace kestrova {

// How what the service sends lands on the account list: pure rules over the list, with the
// time it happens given, so that every case can be tabled without a service or a clock.
namespace VaultMerge {

// The account takes the item as the service holds it: its content (the position aside), its
// remote id, version and dates; it is in step from `now`, and any held conflict is settled.
// An item without a payload changes nothing.
void takeItem(OTPAccount& account, const RemoteVaultItem& item, const QDateTime& now);

// What a conflict holds of the item: its content without the position, version and time.
OTPConflictSnapshot snapshotOf(const RemoteVaultItem& item);

// Merges pulled items into the list. An item finds the first account whose remote id is the
// item's or whose id is the item's client id; what it does there is
// SyncConflictResolver::pulled()'s. An item that finds none is added (with its client id when
// that id is free here); one without a payload that finds none is skipped. Accounts whose
// deletion is now in step leave the list.
void merge(std::vector<OTPAccount>& accounts, const std::vector<RemoteVaultItem>& items,
           const QDateTime& now);

// The service's answer to the upload of `sent`, written over that account, found again by id.
// An account edited while its upload was in flight only learns its item and stays pending.
// False when the account is gone.
bool takeAnswer(std::vector<OTPAccount>& accounts, const RemoteVaultItem& answer,
                const OTPAccount& sent, const QDateTime& now);

// Every account the order lists takes its place in it; an id listed twice keeps its first place.
void takeOrder(std::vector<OTPAccount>& accounts, const VaultOrder& order);

}  // namespace VaultMerge
}  // namespace kestrova
