#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace kestrova {

// What a keychain call came to, as far as this application tells the answers apart.
enum class KeychainStatus {
    success,
    itemNotFound,
    duplicateItem,
    // The keyring stayed locked: its unlock prompt was dismissed or ran out of time.
    locked,
    // No keychain service at all: no session bus, or nobody provides the Secret Service on it.
    unavailable,
    // Any other failure of the keychain service, a call that did not answer in time included.
    failed,
};

// A keychain call's status with the keychain's own words on a failure, when it gave any.
struct KeychainResult {
    KeychainStatus status = KeychainStatus::success;
    QString detail;

    // Implicit: a backend answers a plain status with `return KeychainStatus::itemNotFound;`.
    KeychainResult(KeychainStatus answered = KeychainStatus::success, QString message = {})
        : status(answered), detail(std::move(message)) {}
    bool operator==(KeychainStatus other) const { return status == other; }
};

// One generic-password item per (service, account) in the user's keychain.
// Implementations are safe to call from any thread; no call blocks for ever.
class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;

    // success with the item's data, or itemNotFound, or a failure status.
    virtual KeychainResult find(const QString& service, const QString& account,
                                std::optional<QByteArray>& data) = 0;
    // Replaces the data of an existing item; itemNotFound when there is none.
    virtual KeychainResult update(const QString& service, const QString& account,
                                  const QByteArray& data) = 0;
    // Creates the item; duplicateItem when it already exists.
    virtual KeychainResult add(const QString& service, const QString& account,
                               const QByteArray& data) = 0;
};

}  // namespace kestrova
