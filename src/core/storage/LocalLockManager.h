#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

#include "core/async/SerialExecutor.h"
#include "core/storage/BiometricAuthenticator.h"
#include "core/storage/KeychainStore.h"

namespace kestrova {

// The PIN that locks the window, and the fingerprint check. Only a random salt and the
// PBKDF2-HMAC-SHA256 hash of the PIN are kept, in the keychain container.
//
// Serialised: the keychain work and the slow derivation run one call at a time on the
// manager's own thread and are awaited. Errors arrive unchanged: LocalLockError,
// SecureStoreError, DecodingError, BiometricError.
class LocalLockManager {
public:
    // The PIN credential's key name in the keychain container. Stored in users' keyrings: it
    // must never change, however little it says.
    static constexpr const char* account = "sfuzh-tea-g4";
    static constexpr int iterations = 120000;
    static constexpr int saltLength = 16;
    static constexpr int hashLength = 32;
    // The shortest PIN setPIN accepts, in characters, each of them a numeral.
    static constexpr int minimumPINLength = 4;

    // `biometrics` may be null: no fingerprint facility at all.
    LocalLockManager(std::shared_ptr<KeychainStore> keychain,
                     std::shared_ptr<BiometricAuthenticator> biometrics);

    QCoro::Task<bool> hasPIN();
    // Throws LocalLockError::weakPIN for fewer than 4 characters or any non-numeric one.
    QCoro::Task<> setPIN(QString pin);
    // True when `pin` matches, and also when no PIN is set.
    QCoro::Task<bool> verify(QString pin);
    QCoro::Task<> removePIN();
    // Whether a fingerprint reader with an enrolled finger can be used now; asked away from the
    // caller's thread, as the answer may wait on the system bus.
    QCoro::Task<bool> isBiometricsAvailable();
    // Throws LocalLockError::biometricsUnavailable without a usable reader; otherwise the
    // authenticator's answer or its BiometricError.
    QCoro::Task<bool> authenticateBiometrically(QString reason);
    // Ends an open fingerprint check with BiometricError::fallback (the user chose the PIN), also
    // one still waiting to learn whether the reader is there.
    void cancelBiometricCheck();

private:
    // PBKDF2-HMAC-SHA256 of the PIN's UTF-8 bytes, `iterations` rounds, one 32-byte block.
    static QByteArray derive(const QString& pin, const QByteArray& salt);
    static bool isAcceptablePIN(const QString& pin);

    std::shared_ptr<KeychainStore> keychain_;
    std::shared_ptr<BiometricAuthenticator> biometrics_;
    SerialExecutor executor_;
    // Set by cancelBiometricCheck (main thread only); shared with the check in flight, which may
    // outlive the manager.
    std::shared_ptr<bool> biometricCheckCancelled_ = std::make_shared<bool>(false);
};

}  // namespace kestrova
