/*
 * Keeps the window-lock PIN as a random salt and a PBKDF2 hash in one entry of the keychain
 * container, and runs the fingerprint check. Each PIN method hands its work to the serial
 * executor, so reading, deriving and writing run one call at a time off the caller's thread.
 * setPIN encodes the credential as JSON and verify decodes it to derive again with the same salt.
 * The fingerprint path first asks the authenticator on the executor whether it is available, then
 * checks a shared cancel flag before starting the reader, so a cancel that lands during that query
 * still ends the check.
 */
#include "LocalLockManager.h"

#include <QTextBoundaryFinder>

#include <algorithm>

#include "core/crypto/Pbkdf2.h"
#include "core/crypto/ScopedWipe.h"
#include "core/crypto/SecureRandom.h"
#include "core/json/Json.h"
#include "core/storage/StorageErrors.h"

namespace kestrova {
namespace {

// One stored credential: the 16 random salt bytes and the 32-byte derivation of the PIN with them.
struct Credential {
    QByteArray salt;
    QByteArray hash;
};

// {"salt":…,"hash":…} in that order, each the Base64 of its bytes: the credential was stored so
// before keys were sorted.
QByteArray encode(const Credential& credential) {
    JsonWriter writer;
    // Left to sort, the writer would put "hash" before "salt" and the bytes would no longer match
    // stored credentials.
    writer.beginObject(JsonWriter::KeyOrder::asWritten);
    writer.key("salt");
    writer.base64(credential.salt);
    writer.key("hash");
    writer.base64(credential.hash);
    writer.endObject();
    return writer.take();
}

Credential decode(const QByteArray& bytes) {
    const JsonObjectReader object(json::parseDocument(bytes), QString());
    Credential credential;
    credential.salt = object.base64("salt");
    credential.hash = object.base64("hash");
    return credential;
}

// Equal only when the lengths agree and every byte pair does; no early exit on a difference.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    // A stored hash of another length fails here; only equal lengths reach the loop.
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    // Each XOR is OR-ed in, so one differing bit anywhere, e.g. 0x3A against 0x3B giving 0x01,
    // leaves the result nonzero.
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// Counts user-perceived characters, not UTF-16 units: a digit plus a combining mark is one; an
// empty string gives 0, as the first toNextBoundary already returns -1.
int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

}  // namespace

LocalLockManager::LocalLockManager(std::shared_ptr<KeychainStore> keychain,
                                   std::shared_ptr<BiometricAuthenticator> biometrics)
    : keychain_(std::move(keychain)), biometrics_(std::move(biometrics)) {}

bool LocalLockManager::isAcceptablePIN(const QString& pin) {
    if (graphemeCount(pin) < minimumPINLength) return false;
    // Code points rather than QChars, so a numeral outside the BMP is tested whole and not as two
    // surrogates.
    const QList<uint> codePoints = pin.toUcs4();
    // QChar::isNumber accepts any Unicode numeral: "0123" and four Arabic-Indic digits pass, "123"
    // is too short and "12a4" fails.
    return std::all_of(codePoints.begin(), codePoints.end(), [](uint codePoint) {
        return QChar::isNumber(static_cast<char32_t>(codePoint));
    });
}

QByteArray LocalLockManager::derive(const QString& pin, const QByteArray& salt) {
    // The hash depends on these exact UTF-8 bytes, the iterations and the length; changing any of
    // them makes every stored PIN fail to verify.
    QByteArray password = pin.toUtf8();
    const crypto::ScopedWipe wipePassword(password);
    return crypto::pbkdf2HmacSha256(password, salt, iterations, hashLength);
}

QCoro::Task<bool> LocalLockManager::hasPIN() {
    // Only presence is checked; a credential that would not decode still counts as a PIN.
    return executor_.run([this] { return keychain_->data(QLatin1String(account)).has_value(); });
}

QCoro::Task<> LocalLockManager::setPIN(QString pin) {
    return executor_.run([this, pin = std::move(pin)]() mutable {
        const crypto::ScopedWipe wipePIN(pin);
        // Checked before any salt or derivation, so a weak PIN stores nothing and leaves an
        // existing credential in place.
        if (!isAcceptablePIN(pin)) throw LocalLockError(LocalLockError::Code::weakPIN);
        Credential credential;
        const crypto::ScopedWipe wipeHash(credential.hash);
        // A fresh salt on every setPIN: setting the same PIN twice stores two different hashes.
        credential.salt = crypto::secureRandomBytes(saltLength);
        credential.hash = derive(pin, credential.salt);
        QByteArray encoded = encode(credential);
        const crypto::ScopedWipe wipeEncoded(encoded);
        keychain_->set(encoded, QLatin1String(account));
    });
}

QCoro::Task<bool> LocalLockManager::verify(QString pin) {
    return executor_.run([this, pin = std::move(pin)]() mutable {
        const crypto::ScopedWipe wipePIN(pin);
        const auto stored = keychain_->data(QLatin1String(account));
        // No credential means no lock: any PIN, the empty one included, passes.
        if (!stored) return true;
        // A credential that does not parse throws out of the task to the awaiting caller.
        Credential credential = decode(*stored);
        const crypto::ScopedWipe wipeHash(credential.hash);
        // The stored salt reproduces the stored hash only for the same PIN.
        QByteArray derived = derive(pin, credential.salt);
        const crypto::ScopedWipe wipeDerived(derived);
        return constantTimeEquals(derived, credential.hash);
    });
}

QCoro::Task<> LocalLockManager::removePIN() {
    // Removing an absent credential is no error; afterwards verify passes any PIN.
    return executor_.run([this] { keychain_->remove(QLatin1String(account)); });
}

QCoro::Task<bool> LocalLockManager::authenticateBiometrically(QString reason) {
    // Asking the reader whether it can be used may wait on the system bus: off the caller's thread.
    // The check is a named task: a capturing closure built inside an awaiting expression is
    // destroyed twice by g++ 12 (CONTRIBUTING.md, coroutines).
    const auto biometrics = biometrics_;
    // Local copies keep the authenticator and the flag alive across the awaits even if the manager
    // is destroyed meanwhile.
    const auto cancelled = biometricCheckCancelled_;
    *cancelled = false;
    bool available = false;
    if (biometrics) {
        auto check = executor_.run([biometrics] { return biometrics->isAvailable(); });
        available = co_await std::move(check);
    }
    // Both a null authenticator and a reader that is not usable end up here.
    if (!available) throw LocalLockError(LocalLockError::Code::biometricsUnavailable);
    // A cancel during the availability query found no open check to stop; the flag ends it here
    // before the reader is claimed.
    if (*cancelled) throw BiometricError(BiometricError::Code::fallback);
    // From here on a cancel reaches the authenticator's own cancel.
    co_return co_await biometrics->authenticate(std::move(reason));
}

QCoro::Task<bool> LocalLockManager::isBiometricsAvailable() {
    // No authenticator: answered at once, without a turn on the executor.
    if (!biometrics_) co_return false;
    // Named: a capturing closure inside an awaiting expression is destroyed twice by g++ 12.
    auto check = executor_.run([biometrics = biometrics_] { return biometrics->isAvailable(); });
    co_return co_await std::move(check);
}

void LocalLockManager::cancelBiometricCheck() {
    *biometricCheckCancelled_ = true;
    if (biometrics_) biometrics_->cancel();
}

}  // namespace kestrova
