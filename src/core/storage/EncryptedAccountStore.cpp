/*
 * Keeps the account list in one sealed file and the session in the keychain, with every operation
 * run one at a time on the serial executor. Loading records the identity of the file it read in
 * ours_. A save then compares the file on disk with ours_ and moves any other file aside before
 * replacing it. masterKey reuses the cached key, then the keychain key, and only then makes a new
 * key. The file lock is taken on the first file access and held for the store's lifetime. Session
 * operations touch only the keychain and take no lock.
 */
#include "EncryptedAccountStore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QStandardPaths>

#include "core/api/AuthSessionJson.h"
#include "core/crypto/AesGcm.h"
#include "core/crypto/ScopedWipe.h"
#include "core/crypto/SecureRandom.h"
#include "core/json/Json.h"
#include "core/otp/AccountJson.h"
#include "core/storage/AtomicFile.h"
#include "core/storage/StorageErrors.h"

namespace kestrova {

EncryptedAccountStore::EncryptedAccountStore(std::optional<QString> filePath,
                                             std::shared_ptr<KeychainStore> keychain,
                                             std::function<QDateTime()> now)
    : filePath_(filePath ? *filePath : defaultFilePath()),
      keychain_(std::move(keychain)),
      now_(std::move(now)) {}

QDateTime EncryptedAccountStore::systemNow() {
    return QDateTime::currentDateTimeUtc();
}

QString EncryptedAccountStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Kestrova/") + QLatin1String(fileName);
}

QCoro::Task<std::vector<OTPAccount>> EncryptedAccountStore::loadAccounts() {
    // `this` is captured; the executor's destructor waits for running work, so the store outlives
    // each lambda.
    return executor_.run([this] { return readAccounts(); });
}

QCoro::Task<> EncryptedAccountStore::saveAccounts(std::vector<OTPAccount> accounts) {
    // The accounts are moved into the lambda, so the caller's vector need not live until the task
    // runs.
    return executor_.run([this, accounts = std::move(accounts)] { writeAccounts(accounts); });
}

QCoro::Task<std::optional<AuthSession>> EncryptedAccountStore::loadSession() {
    return executor_.run([this]() -> std::optional<AuthSession> {
        auto stored = keychain_->data(QLatin1String(sessionAccount));
        if (!stored) return std::nullopt;
        QByteArray bytes = std::move(*stored);
        // The decoded JSON is wiped from memory when the lambda ends, whether decoding succeeded
        // or threw.
        const crypto::ScopedWipe wipeBytes(bytes);
        return json::decode<AuthSession>(bytes);
    });
}

QCoro::Task<> EncryptedAccountStore::saveSession(AuthSession session) {
    return executor_.run([this, session = std::move(session)] {
        QByteArray bytes = json::encode(session);
        const crypto::ScopedWipe wipeBytes(bytes);
        keychain_->set(bytes, QLatin1String(sessionAccount));
    });
}

QCoro::Task<> EncryptedAccountStore::clearSession() {
    return executor_.run([this] { keychain_->remove(QLatin1String(sessionAccount)); });
}

void EncryptedAccountStore::lock() {
    // The lock is taken at most once and then held until the store is destroyed.
    if (lock_) return;
    lock_ = FileLock::tryAcquire(filePath_ + QLatin1String(lockSuffix));
    if (!lock_) throw SecureStoreError::vaultInUse();
}

std::vector<OTPAccount> EncryptedAccountStore::readAccounts() {
    // With no folder there can be no file, and no lock is taken.
    if (!QFileInfo(filePath_).absoluteDir().exists()) return {};
    lock();
    // The lock is taken before the existence check, so no other store can create the file between
    // the check and the read.
    if (!QFileInfo::exists(filePath_)) return {};
    // Cleared before anything that can throw: a load that fails leaves no trusted file, so the
    // next save keeps the current file aside.
    ours_.reset();
    const auto keyBytes = keychain_->data(QLatin1String(keyAccount));
    if (!keyBytes) throw SecureStoreError::missingMasterKey();
    AtomicFile::FileIdentity identity;
    QByteArray sealed = AtomicFile::read(filePath_, &identity);
    // The keychain key is cached before decryption is tried. If opening then fails, ours_ stays
    // empty, so a later save under this key still keeps the unreadable file aside.
    cachedMasterKey_ = *keyBytes;
    // Each form of the vault goes as soon as the next one is made: at start-up the file, its
    // plaintext, the parsed document and the accounts would otherwise all be held at once.
    QJsonValue document;
    {
        QByteArray plaintext = crypto::AesGcm::open(*cachedMasterKey_, sealed);
        // The sealed bytes are released as soon as they have been opened, so the file and its
        // plaintext are not held together.
        sealed = QByteArray();
        const crypto::ScopedWipe wipePlaintext(plaintext);
        document = json::parseDocument(plaintext);
    }
    auto accounts = JsonCoding<std::vector<OTPAccount>>::read(document, QString());
    // Set only after decryption and parsing both succeed.
    ours_ = identity;
    return accounts;
}

void EncryptedAccountStore::writeAccounts(const std::vector<OTPAccount>& accounts) {
    // The folder must exist first, because the lock file lives in it.
    AtomicFile::makeFolders(QFileInfo(filePath_).absolutePath());
    lock();
    QByteArray sealed;
    qsizetype plaintextSize = 0;
    {
        QByteArray plaintext = json::encode(accounts);
        const crypto::ScopedWipe wipePlaintext(plaintext);
        // masterKey can make a new key, which also clears ours_ so that any file already there is
        // kept aside below.
        QByteArray key = masterKey();
        const crypto::ScopedWipe wipeKey(key);
        sealed = crypto::AesGcm::seal(key, plaintext);
        plaintextSize = plaintext.size();
    }
    // A sealed file is exactly a 12-byte nonce, the ciphertext and a 16-byte tag; for example, 100
    // bytes of JSON must give 128 bytes.
    if (sealed.size() != crypto::AesGcm::nonceLength + plaintextSize + crypto::AesGcm::tagLength) {
        throw SecureStoreError::invalidCiphertext();
    }
    // Runs before the write, so a file this store did not read or write is kept under another name
    // first.
    keepAsideIfUnread();
    // Once the new file holds the name it is ours, even if the folder sync after it fails.
    AtomicFile::write(filePath_, sealed,
                      [this](const AtomicFile::FileIdentity& written) { ours_ = written; });
}

QByteArray EncryptedAccountStore::masterKey() {
    if (cachedMasterKey_) return *cachedMasterKey_;
    if (auto stored = keychain_->data(QLatin1String(keyAccount))) {
        cachedMasterKey_ = std::move(*stored);
        return *cachedMasterKey_;
    }
    const QByteArray key = crypto::secureRandomBytes(crypto::AesGcm::keyLength);
    // The new key is stored in the keychain before any file is sealed with it, so a written file
    // never uses a key that exists only in memory.
    keychain_->set(key, QLatin1String(keyAccount));
    // A file already on disk was sealed under another key: it must not be replaced unread.
    ours_.reset();
    cachedMasterKey_ = key;
    return key;
}

void EncryptedAccountStore::keepAsideIfUnread() {
    const auto current = AtomicFile::identify(filePath_);
    // No file, or the very file this store last read or wrote, can be replaced as it is.
    if (!current || current == ours_) return;
    // The stamp is the UTC time to the second in the form yyyyMMdd'T'HHmmss'Z'.
    const QString stamp = now_().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // When moveAside copied the file, the original still holds the name. Its identity then becomes
    // ours_, so the following write may replace it; after a move the name is empty and ours_
    // becomes nullopt.
    AtomicFile::moveAside(filePath_, filePath_ + QLatin1String(keptAsideInfix) + stamp);
    // Kept safe: what is left at the name (the original, when it was copied) may be replaced.
    ours_ = AtomicFile::identify(filePath_);
}

}  // namespace kestrova
