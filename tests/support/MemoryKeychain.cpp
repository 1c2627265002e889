/*
 * Keeps items in a map keyed by (service, account), guarded by one mutex. Each backend call first
 * passes through enter(), which counts the call and returns any injected failure, so a failed call
 * is still counted and leaves the items untouched. item() and putItem() reach the map directly and
 * count nothing.
 */
#include "MemoryKeychain.h"

#include <utility>

namespace kestrova {

// Called with mutex_ held; an injected failure answers every later call of that operation until
// clearFailures().
std::optional<KeychainResult> MemoryKeychain::enter(Operation operation) {
    ++calls_[operation];
    const auto failure = failures_.find(operation);
    if (failure == failures_.end()) return std::nullopt;
    return failure->second;
}

KeychainResult MemoryKeychain::find(const QString& service, const QString& account,
                                    std::optional<QByteArray>& data) {
    const std::lock_guard lock(mutex_);
    // Cleared before anything else, so data is empty on a failure or a missing item too.
    data.reset();
    if (const auto failure = enter(Operation::find)) return *failure;
    const auto found = items_.find({service, account});
    if (found == items_.end()) return KeychainStatus::itemNotFound;
    data = found->second;
    return KeychainStatus::success;
}

KeychainResult MemoryKeychain::update(const QString& service, const QString& account,
                                      const QByteArray& data) {
    const std::lock_guard lock(mutex_);
    if (const auto failure = enter(Operation::update)) return *failure;
    const auto found = items_.find({service, account});
    // update only replaces an existing item; a missing one answers itemNotFound.
    if (found == items_.end()) return KeychainStatus::itemNotFound;
    found->second = data;
    return KeychainStatus::success;
}

KeychainResult MemoryKeychain::add(const QString& service, const QString& account,
                                   const QByteArray& data) {
    const std::lock_guard lock(mutex_);
    if (const auto failure = enter(Operation::add)) return *failure;
    // try_emplace leaves an existing item unchanged, so a second add for the same pair answers
    // duplicateItem.
    const auto [position, inserted] = items_.try_emplace({service, account}, data);
    (void)position;
    return inserted ? KeychainStatus::success : KeychainStatus::duplicateItem;
}

void MemoryKeychain::failWith(Operation operation, KeychainResult failure) {
    const std::lock_guard lock(mutex_);
    failures_[operation] = std::move(failure);
}

void MemoryKeychain::clearFailures() {
    const std::lock_guard lock(mutex_);
    failures_.clear();
}

int MemoryKeychain::callCount(Operation operation) const {
    const std::lock_guard lock(mutex_);
    const auto found = calls_.find(operation);
    return found == calls_.end() ? 0 : found->second;
}

std::optional<QByteArray> MemoryKeychain::item(const QString& service,
                                               const QString& account) const {
    const std::lock_guard lock(mutex_);
    const auto found = items_.find({service, account});
    if (found == items_.end()) return std::nullopt;
    return found->second;
}

void MemoryKeychain::putItem(const QString& service, const QString& account,
                             const QByteArray& data) {
    const std::lock_guard lock(mutex_);
    // Unlike add, this overwrites an existing item.
    items_[{service, account}] = data;
}

}  // namespace kestrova
