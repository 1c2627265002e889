/*
 * Holds the vault's accounts in stored order and applies the list operations: display filtering
 * and ordering, saving, removing, reordering, same-key lookup and import. Display order comes from
 * each account's sortOrder, not from its place in the vector. visibleIndices is the shared step
 * that both visible and move build on. Each change also sets the record's syncStatus, and removing
 * a record that has a remoteID leaves it in place with a deletion mark instead of erasing it.
 */
#include "AccountList.h"

#include <algorithm>
#include <limits>
#include <set>

#include "core/crypto/ScopedWipe.h"
#include "core/otp/Base32.h"
#include "core/otp/OTPErrors.h"

namespace kestrova {
namespace {

constexpr qint64 largestSortOrder = std::numeric_limits<qint64>::max();

// Saturates instead of overflowing, so two accounts can both end up at the largest value.
qint64 after(qint64 position) {
    return position == largestSortOrder ? position : position + 1;
}

// Lower-casing by the locale's rules first (a Turkish "İ" becomes "i" only there), then Qt's
// case-insensitive comparison for what lower-casing leaves apart (final and medial sigma).
bool containsIgnoringCase(const QString& text, const QString& search, const QLocale& locale) {
    return locale.toLower(text).contains(locale.toLower(search), Qt::CaseInsensitive);
}

bool matches(const OTPAccount& account, const QString& search, const QLocale& locale) {
    // An empty search matches every account.
    if (search.isEmpty()) return true;
    return containsIgnoringCase(account.displayName(), search, locale) ||
           containsIgnoringCase(account.label, search, locale);
}

// The key's bytes, or none when the text is no Base32 key.
std::optional<QByteArray> decodedSecret(const QString& secretBase32) {
    // A key that is not valid Base32 counts as no key, so callers skip it instead of failing.
    try {
        return Base32::decode(secretBase32);
    } catch (const Base32Error&) {
        return std::nullopt;
    }
}

SyncStatus statusOfNew(bool signedIn) {
    return signedIn ? SyncStatus::pendingCreate : SyncStatus::localOnly;
}

}  // namespace

// An absent issuer gives the same key as an empty one.
QString AccountList::identityKey(const OTPAccount& account) {
    return account.issuer.value_or(QString()) + QLatin1Char('|') + account.label +
           QLatin1Char('|') + account.secretBase32;
}

std::vector<std::size_t> AccountList::visibleIndices(const QString& search,
                                                     const QLocale& locale) const {
    std::vector<std::size_t> indices;
    // Deletion-marked accounts are never shown.
    for (std::size_t i = 0; i < accounts_.size(); ++i) {
        const OTPAccount& account = accounts_[i];
        if (!account.deletedAt && matches(account, search, locale)) indices.push_back(i);
    }
    // A stable sort keeps stored order among accounts with equal sortOrder.
    std::stable_sort(indices.begin(), indices.end(), [this](std::size_t a, std::size_t b) {
        return accounts_[a].sortOrder < accounts_[b].sortOrder;
    });
    return indices;
}

std::vector<OTPAccount> AccountList::visible(const QString& search, const QLocale& locale) const {
    const std::vector<std::size_t> indices = visibleIndices(search, locale);
    std::vector<OTPAccount> shown;
    shown.reserve(indices.size());
    for (std::size_t index : indices) shown.push_back(accounts_[index]);
    return shown;
}

qint64 AccountList::nextSortOrder() const {
    // Example: with sortOrders 0, 3 and 7 the next one is 8; an empty list starts at 0.
    if (accounts_.empty()) return 0;
    const auto largest = std::max_element(
        accounts_.begin(), accounts_.end(),
        [](const OTPAccount& a, const OTPAccount& b) { return a.sortOrder < b.sortOrder; });
    return after(largest->sortOrder);
}

void AccountList::save(OTPAccount account, const QDateTime& now, bool signedIn) {
    account.updatedAt = now;
    const auto stored = std::find_if(accounts_.begin(), accounts_.end(),
                                     [&](const OTPAccount& a) { return a.id == account.id; });
    if (stored != accounts_.end()) {
        // A record the service has never had is still a create, also when signed out.
        account.syncStatus =
            stored->remoteID ? SyncStatus::pendingUpdate : SyncStatus::pendingCreate;
        *stored = std::move(account);
        return;
    }
    // A new record goes after every existing one, deletion-marked ones included.
    account.sortOrder = nextSortOrder();
    account.syncStatus = statusOfNew(signedIn);
    accounts_.push_back(std::move(account));
}

bool AccountList::remove(const QUuid& id, const QDateTime& now) {
    const auto stored = std::find_if(accounts_.begin(), accounts_.end(),
                                     [&](const OTPAccount& a) { return a.id == id; });
    if (stored == accounts_.end()) return false;
    // A record that has no remoteID is erased outright; otherwise it stays, marked deleted and
    // pendingDelete.
    if (!stored->remoteID) {
        accounts_.erase(stored);
    } else {
        stored->deletedAt = now;
        stored->syncStatus = SyncStatus::pendingDelete;
    }
    return true;
}

bool AccountList::move(std::vector<int> from, int to, const QString& search,
                       const QLocale& locale) {
    // Positions refer to the filtered, sorted list the user sees, not to the vector.
    const std::vector<std::size_t> shown = visibleIndices(search, locale);
    const int count = static_cast<int>(shown.size());
    // Sorted, deduplicated and range-checked, so that binary_search and the count below work on
    // clean positions.
    std::sort(from.begin(), from.end());
    from.erase(std::unique(from.begin(), from.end()), from.end());
    std::erase_if(from, [count](int position) { return position < 0 || position >= count; });
    if (from.empty()) return false;
    to = std::clamp(to, 0, count);

    std::vector<std::size_t> moved;
    std::vector<std::size_t> rest;
    for (int position = 0; position < count; ++position) {
        const bool isMoved = std::binary_search(from.begin(), from.end(), position);
        (isMoved ? moved : rest).push_back(shown[static_cast<std::size_t>(position)]);
    }
    // Example: five shown, from {1,3}, to 4: rest is [s0,s2,s4]; two moved positions lie before 4,
    // so they are inserted at 2, giving [s0,s2,s1,s3,s4].
    const auto movedBefore =
        std::count_if(from.begin(), from.end(), [to](int p) { return p < to; });
    rest.insert(rest.begin() + (to - movedBefore), moved.begin(), moved.end());

    // Only the shown accounts are renumbered 0 to n-1; hidden and deleted ones keep their old
    // sortOrder and may share a value with them.
    for (std::size_t position = 0; position < rest.size(); ++position) {
        accounts_[rest[position]].sortOrder = static_cast<qint64>(position);
    }
    return true;
}

std::optional<OTPAccount> AccountList::withSameSecret(const OTPAccount& account) const {
    std::optional<QByteArray> wanted = decodedSecret(account.secretBase32);
    if (!wanted) return std::nullopt;
    const crypto::ScopedWipe wipeWanted(*wanted);
    for (const OTPAccount& stored : accounts_) {
        // Deleted accounts and the account itself are ignored, so editing an account never matches
        // itself.
        if (stored.deletedAt || stored.id == account.id) continue;
        std::optional<QByteArray> secret = decodedSecret(stored.secretBase32);
        if (!secret) continue;
        const crypto::ScopedWipe wipeSecret(*secret);
        // The first match in stored order is returned.
        if (*secret == *wanted) return stored;
    }
    return std::nullopt;
}

int AccountList::importAccounts(const std::vector<OTPAccount>& items, bool signedIn) {
    // Only live accounts count, so an item matching a deleted account is added again.
    std::set<QString> known;
    for (const OTPAccount& account : accounts_) {
        if (!account.deletedAt) known.insert(identityKey(account));
    }
    qint64 position = nextSortOrder();
    int added = 0;
    for (const OTPAccount& item : items) {
        // Inserting into the same set also drops duplicates within items.
        if (!known.insert(identityKey(item)).second) continue;
        OTPAccount copy = item;
        // A fresh id and no remoteID make each copy a new record, not a reference to the source.
        copy.id = QUuid::createUuid();
        copy.remoteID.reset();
        copy.sortOrder = position;
        position = after(position);
        copy.syncStatus = statusOfNew(signedIn);
        accounts_.push_back(std::move(copy));
        ++added;
    }
    return added;
}

}  // namespace kestrova
