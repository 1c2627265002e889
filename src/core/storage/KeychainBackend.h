#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrova {

// Numeric statuses of keychain operations. The values are the platform keychain's own, so a
// user who reads "Ошибка хранилища ключей (-25308)." can look the number up.
namespace KeychainStatus {
inline constexpr qint32 success = 0;
inline constexpr qint32 itemNotFound = -25300;
inline constexpr qint32 duplicateItem = -25299;
// The keychain is locked and was not unlocked: its prompt was dismissed or ran out of time.
inline constexpr qint32 interactionNotAllowed = -25308;
// No keychain service at all: no session bus, or nobody provides the Secret Service on it.
inline constexpr qint32 notAvailable = -25291;
// Any other failure of the keychain service, a call that did not answer in time included.
inline constexpr qint32 internalFailure = -26276;
}  // namespace KeychainStatus

// One generic-password item per (service, account) in the user's keychain.
// Implementations are safe to call from any thread; no call blocks for ever.
class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;

    // success with the item's data, or itemNotFound, or a failure status.
    virtual qint32 find(const QString& service, const QString& account,
                        std::optional<QByteArray>& data) = 0;
    // Replaces the data of an existing item; itemNotFound when there is none.
    virtual qint32 update(const QString& service, const QString& account,
                          const QByteArray& data) = 0;
    // Creates the item; duplicateItem when it already exists.
    virtual qint32 add(const QString& service, const QString& account, const QByteArray& data) = 0;
};

}  // namespace kestrova
