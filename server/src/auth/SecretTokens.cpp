/*
 * Makes and compares sign-in secrets: random bearer tokens and row ids, six-digit codes, and the
 * forms they are stored in. Tokens are stored as plain SHA-256 hex, codes as HMAC-SHA256 hex under
 * a key the caller supplies, and sameHash compares either stored form.
 */
#include "SecretTokens.h"

#include <QCryptographicHash>
#include <QUuid>

#include <openssl/crypto.h>

#include "core/crypto/Hmac.h"
#include "core/crypto/SecureRandom.h"

namespace kestrova::server::SecretTokens {

namespace {
QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
}  // namespace

QString newToken() {
    return QString::fromLatin1(crypto::secureRandomBytes(32).toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString hashToken(const QString& token) {
    return sha256Hex(token.toUtf8());
}

QString newCode() {
    // Rejection sampling: the largest multiple of a million below 2^32 keeps every code
    // equally likely.
    constexpr quint32 limit = 4294000000U;
    for (;;) {
        const QByteArray bytes = crypto::secureRandomBytes(4);
        quint32 value = 0;
        // Builds one 32-bit value from the four bytes, first byte most significant.
        for (const char byte : bytes) value = (value << 8) | static_cast<quint8>(byte);
        if (value < limit) {
            // Example: a value of 4293000042 gives 42, padded to "000042". Values at or above the
            // limit, about 0.02% of draws, are drawn again.
            return QStringLiteral("%1").arg(value % 1000000U, 6, 10, QLatin1Char('0'));
        }
    }
}

QString hashCode(const QByteArray& key, const QString& email, const QString& purpose,
                 const QString& code) {
    // Joins purpose, address and code with newlines, so the same code hashes differently for
    // another address or purpose.
    const QByteArray message =
        (purpose + QLatin1Char('\n') + email + QLatin1Char('\n') + code).toUtf8();
    return QString::fromLatin1(crypto::hmac(crypto::HashFunction::SHA256, key, message).toHex());
}

bool sameHash(const QString& left, const QString& right) {
    const QByteArray a = left.toLatin1();
    const QByteArray b = right.toLatin1();
    // Unequal lengths return false at once; only inputs of equal length reach CRYPTO_memcmp.
    return a.size() == b.size() &&
           CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

}  // namespace kestrova::server::SecretTokens
