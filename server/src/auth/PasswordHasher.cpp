/*
 * Hashes and checks passwords with Argon2id at the configured costs, each call holding a
 * HashingGate slot for as long as Argon2 runs. The UTF-8 copy of the password is wiped when the
 * call returns. A hash of a random password made at construction lets verifyNothing do a full
 * verification's work without an account.
 */
#include "PasswordHasher.h"

#include <argon2.h>

#include <algorithm>
#include <stdexcept>

#include "core/crypto/ScopedWipe.h"
#include "core/crypto/SecureRandom.h"

namespace kestrova::server {

namespace {
constexpr int saltBytes = 16;
constexpr int hashBytes = 32;
}  // namespace

PasswordHasher::PasswordHasher(const AccountsSettings& settings)
    : timeCost_(settings.argon2TimeCost),
      memoryKiB_(settings.argon2MemoryKiB),
      parallelism_(settings.argon2Parallelism),
      gate_(static_cast<int>(settings.argon2MemoryBudgetKiB / std::max(1U, memoryKiB_)),
            settings.argon2WaitMs) {
    // verifyNothing checks against this hash, so a sign-in for an unknown address costs as much
    // time and memory as one for a real account.
    dummy_ = hash(QString::fromLatin1(crypto::secureRandomBytes(16).toHex()));
}

QString PasswordHasher::hash(const QString& password) const {
    QByteArray secret = password.toUtf8();
    const crypto::ScopedWipe wipeSecret(secret);
    const QByteArray salt = crypto::secureRandomBytes(saltBytes);
    // The salt and the UTF-8 copy are made before the slot is taken, so the slot is held only
    // while Argon2 runs.
    const HashingGate::Slot slot = gate_.enter();
    QByteArray encoded(static_cast<qsizetype>(argon2_encodedlen(timeCost_, memoryKiB_, parallelism_,
                                                                saltBytes, hashBytes, Argon2_id)),
                       '\0');
    const int result =
        argon2id_hash_encoded(timeCost_, memoryKiB_, parallelism_, secret.constData(),
                              static_cast<size_t>(secret.size()), salt.constData(), saltBytes,
                              hashBytes, encoded.data(), static_cast<size_t>(encoded.size()));
    if (result != ARGON2_OK) {
        throw std::runtime_error(std::string("argon2id: ") + argon2_error_message(result));
    }
    return QString::fromLatin1(encoded.constData());  // stops at the terminating NUL
}

bool PasswordHasher::verify(const QString& encoded, const QString& password) const {
    QByteArray secret = password.toUtf8();
    const crypto::ScopedWipe wipeSecret(secret);
    const QByteArray stored = encoded.toLatin1();
    const HashingGate::Slot slot = gate_.enter();
    return argon2id_verify(stored.constData(), secret.constData(),
                           static_cast<size_t>(secret.size())) == ARGON2_OK;
}

bool PasswordHasher::isCurrent(const QString& encoded) const {
    // A stored hash counts as current only when its prefix names this library's Argon2 version and
    // the same m, t and p; with the defaults the parameters read m=65536,t=3,p=1.
    return encoded.startsWith(QStringLiteral("$argon2id$v=%1$m=%2,t=%3,p=%4$")
                                  .arg(ARGON2_VERSION_NUMBER)
                                  .arg(memoryKiB_)
                                  .arg(timeCost_)
                                  .arg(parallelism_));
}

bool PasswordHasher::verifyNothing(const QString& password) const {
    // The result is discarded; the call is made only for its cost.
    verify(dummy_, password);
    return false;
}

}  // namespace kestrova::server
