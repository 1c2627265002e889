#include "EncryptedAccountStore.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStandardPaths>

#include "api/AuthSessionJson.h"
#include "crypto/AesGcm.h"
#include "crypto/ScopedWipe.h"
#include "crypto/SecureRandom.h"
#include "otp/AccountJson.h"
#include "storage/AtomicFile.h"
#include "storage/StorageErrors.h"

namespace kestrova {

EncryptedAccountStore::EncryptedAccountStore(std::optional<QString> filePath,
                                             std::shared_ptr<KeychainStore> keychain)
    : filePath_(filePath ? *filePath : defaultFilePath()), keychain_(std::move(keychain)) {}

QString EncryptedAccountStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Kestrova/") + QLatin1String(fileName);
}

QCoro::Task<std::vector<OTPAccount>> EncryptedAccountStore::loadAccounts() {
    return executor_.run([this] { return readAccounts(); });
}

QCoro::Task<> EncryptedAccountStore::saveAccounts(std::vector<OTPAccount> accounts) {
    return executor_.run([this, accounts = std::move(accounts)] { writeAccounts(accounts); });
}

QCoro::Task<std::optional<AuthSession>> EncryptedAccountStore::loadSession() {
    return executor_.run([this]() -> std::optional<AuthSession> {
        const auto bytes = keychain_->data(QLatin1String(sessionAccount));
        if (!bytes) return std::nullopt;
        return json::decode<AuthSession>(*bytes);
    });
}

QCoro::Task<> EncryptedAccountStore::saveSession(AuthSession session) {
    return executor_.run([this, session = std::move(session)] {
        keychain_->set(json::encode(session), QLatin1String(sessionAccount));
    });
}

QCoro::Task<> EncryptedAccountStore::clearSession() {
    return executor_.run([this] { keychain_->remove(QLatin1String(sessionAccount)); });
}

std::vector<OTPAccount> EncryptedAccountStore::readAccounts() {
    if (!QFileInfo::exists(filePath_)) return {};
    fileIsOurs_ = false;
    const auto keyBytes = keychain_->data(QLatin1String(keyAccount));
    if (!keyBytes) throw SecureStoreError::missingMasterKey();
    const QByteArray sealed = AtomicFile::read(filePath_);
    cachedMasterKey_ = *keyBytes;
    QByteArray plaintext = crypto::AesGcm::open(*cachedMasterKey_, sealed);
    const crypto::ScopedWipe wipePlaintext(plaintext);
    auto accounts = json::decode<std::vector<OTPAccount>>(plaintext);
    fileIsOurs_ = true;
    return accounts;
}

void EncryptedAccountStore::writeAccounts(const std::vector<OTPAccount>& accounts) {
    AtomicFile::makeFolders(QFileInfo(filePath_).absolutePath());
    QByteArray sealed;
    qsizetype plaintextSize = 0;
    {
        QByteArray plaintext = json::encode(accounts);
        const crypto::ScopedWipe wipePlaintext(plaintext);
        QByteArray key = masterKey();
        const crypto::ScopedWipe wipeKey(key);
        sealed = crypto::AesGcm::seal(key, plaintext);
        plaintextSize = plaintext.size();
    }
    if (sealed.size() != crypto::AesGcm::nonceLength + plaintextSize + crypto::AesGcm::tagLength) {
        throw SecureStoreError::invalidCiphertext();
    }
    keepAsideIfUnread();
    AtomicFile::write(filePath_, sealed);
    fileIsOurs_ = true;
}

QByteArray EncryptedAccountStore::masterKey() {
    if (cachedMasterKey_) return *cachedMasterKey_;
    if (auto stored = keychain_->data(QLatin1String(keyAccount))) {
        cachedMasterKey_ = std::move(*stored);
        return *cachedMasterKey_;
    }
    const QByteArray key = crypto::secureRandomBytes(crypto::AesGcm::keyLength);
    keychain_->set(key, QLatin1String(keyAccount));
    // A file already on disk was sealed under another key: it must not be replaced unread.
    fileIsOurs_ = false;
    cachedMasterKey_ = key;
    return key;
}

void EncryptedAccountStore::keepAsideIfUnread() {
    if (fileIsOurs_ || !QFileInfo::exists(filePath_)) return;
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    AtomicFile::moveAside(filePath_, filePath_ + QLatin1String(keptAsideInfix) + stamp);
}

}  // namespace kestrova
