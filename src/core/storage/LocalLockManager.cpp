#include "LocalLockManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <algorithm>

#include "crypto/Pbkdf2.h"
#include "crypto/ScopedWipe.h"
#include "crypto/SecureRandom.h"
#include "json/DecodingError.h"
#include "storage/StorageErrors.h"

namespace kestrova {
namespace {

struct Credential {
    QByteArray salt;
    QByteArray hash;
};

// {"salt":…,"hash":…} in that order, each the Base64 of its bytes.
QByteArray encode(const Credential& credential) {
    return QByteArrayLiteral("{\"salt\":\"") + credential.salt.toBase64() +
           QByteArrayLiteral("\",\"hash\":\"") + credential.hash.toBase64() +
           QByteArrayLiteral("\"}");
}

QByteArray base64Field(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) throw DecodingError(QStringLiteral("Missing key"), key);
    if (!value.isString()) throw DecodingError(QStringLiteral("Expected a string"), key);
    auto bytes = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) throw DecodingError(QStringLiteral("Invalid Base64"), key);
    return *bytes;
}

Credential decode(const QByteArray& bytes) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw DecodingError(parseError.errorString(), QString());
    }
    if (!document.isObject()) throw DecodingError(QStringLiteral("Expected an object"), QString());
    const QJsonObject object = document.object();
    return Credential{base64Field(object, QStringLiteral("salt")),
                      base64Field(object, QStringLiteral("hash"))};
}

// Equal only when the lengths agree and every byte pair does; no early exit on a difference.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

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
    if (graphemeCount(pin) < 4) return false;
    const QList<uint> codePoints = pin.toUcs4();
    return std::all_of(codePoints.begin(), codePoints.end(),
                       [](uint codePoint) { return QChar::isNumber(static_cast<char32_t>(codePoint)); });
}

QByteArray LocalLockManager::derive(const QString& pin, const QByteArray& salt) {
    QByteArray password = pin.toUtf8();
    const crypto::ScopedWipe wipePassword(password);
    return crypto::pbkdf2HmacSha256(password, salt, iterations, hashLength);
}

QCoro::Task<bool> LocalLockManager::hasPIN() {
    return executor_.run([this] { return keychain_->data(QLatin1String(account)).has_value(); });
}

QCoro::Task<> LocalLockManager::setPIN(QString pin) {
    return executor_.run([this, pin = std::move(pin)] {
        if (!isAcceptablePIN(pin)) throw LocalLockError(LocalLockError::Code::weakPIN);
        Credential credential;
        credential.salt = crypto::secureRandomBytes(saltLength);
        credential.hash = derive(pin, credential.salt);
        keychain_->set(encode(credential), QLatin1String(account));
    });
}

QCoro::Task<bool> LocalLockManager::verify(QString pin) {
    return executor_.run([this, pin = std::move(pin)] {
        const auto stored = keychain_->data(QLatin1String(account));
        if (!stored) return true;
        const Credential credential = decode(*stored);
        return constantTimeEquals(derive(pin, credential.salt), credential.hash);
    });
}

QCoro::Task<> LocalLockManager::removePIN() {
    return executor_.run([this] { keychain_->remove(QLatin1String(account)); });
}

QCoro::Task<bool> LocalLockManager::authenticateBiometrically(QString reason) {
    // Asking the reader whether it can be used may wait on the system bus: off the caller's thread.
    // Tasks are named before co_await: g++ 12 destroys temporaries of its operand twice.
    const auto biometrics = biometrics_;
    bool available = false;
    if (biometrics) {
        auto check = executor_.run([biometrics] { return biometrics->isAvailable(); });
        available = co_await std::move(check);
    }
    if (!available) throw LocalLockError(LocalLockError::Code::biometricsUnavailable);
    auto answer = biometrics->authenticate(std::move(reason));
    co_return co_await std::move(answer);
}

}  // namespace kestrova
