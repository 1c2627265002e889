#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

#include "core/otp/OTPAccount.h"

namespace kestrova {

// The vault's accounts in stored order, with the rules of every change the user makes to them:
// which sync status a change leaves, where a new account goes, how a drag renumbers the list,
// which imported accounts are duplicates. It does no input or output and keeps no clock: the
// caller passes the time and whether a user is signed in.
//
// An account is live while its deletedAt is empty. Deleted-marked accounts stay in the list
// until the service has deleted them; they are never shown and never count as duplicates, but
// their sortOrder still counts when a new position is handed out.
class AccountList {
public:
    const std::vector<OTPAccount>& accounts() const { return accounts_; }
    void replace(std::vector<OTPAccount> accounts) { accounts_ = std::move(accounts); }
    // For the sync engine, which writes the service's state over accounts in place.
    std::vector<OTPAccount>& mutableAccounts() { return accounts_; }

    // The live accounts whose display name or label contains `search` (as typed, untrimmed;
    // locale-aware and case-insensitive; an empty search keeps every one), ordered by sortOrder
    // with ties in stored order.
    std::vector<OTPAccount> visible(const QString& search, const QLocale& locale) const;

    // An edit replaces the stored record with the same id in place, without a new position; a new
    // account goes to the end with the next position. `updatedAt` becomes `now`.
    void save(OTPAccount account, const QDateTime& now, bool signedIn);

    // False when no account has this id. An account the service never had is dropped; one it has
    // stays, marked deleted at `now`, until the service confirms.
    bool remove(const QUuid& id, const QDateTime& now);

    // Moves the entries at the positions `from` of visible(search) to position `to` (counted
    // before the removal) and numbers the visible list 0, 1, 2 … in its new order; hidden
    // accounts keep their positions. Positions outside the visible list are ignored; false when
    // none is left and nothing changed.
    bool move(std::vector<int> from, int to, const QString& search, const QLocale& locale);

    // Appends, with fresh ids and the next positions, the accounts whose identity key is not yet
    // held by a live account or by an earlier account of the same batch. Returns how many.
    int importAccounts(const std::vector<OTPAccount>& items, bool signedIn);

    // The first live account other than `account` (by id) whose secret decodes to the same bytes
    // as `account`'s. The text is not compared: spaces, case and padding make no other key. None
    // when `account`'s secret does not decode; stored secrets that do not decode match nothing.
    std::optional<OTPAccount> withSameSecret(const OTPAccount& account) const;

    // Issuer (empty when absent), label and Base32 secret exactly as stored, joined by "|".
    static QString identityKey(const OTPAccount& account);

private:
    // Indices into accounts_ of visible(search), in display order.
    std::vector<std::size_t> visibleIndices(const QString& search, const QLocale& locale) const;
    // One past the largest sortOrder of every account; 0 for none. Saturates at the largest
    // value instead of wrapping to the smallest.
    qint64 nextSortOrder() const;

    std::vector<OTPAccount> accounts_;
};

}  // namespace kestrova
