#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/api/AuthSession.h"
#include "core/async/SerialExecutor.h"
#include "core/otp/OTPAccount.h"
#include "core/storage/AtomicFile.h"
#include "core/storage/FileLock.h"
#include "core/storage/KeychainStore.h"

namespace kestrova {

// The vault: the account list in one AES-256-GCM file (12-byte nonce, ciphertext, 16-byte tag)
// under a random master key kept in the keychain container; and the signed-in session, kept in
// the container as JSON.
//
// Serialised: every operation runs one at a time on the store's own thread and is awaited.
// Errors arrive unchanged: SecureStoreError, crypto::CryptoError, DecodingError, FileError.
//
// One store per vault: from its first load or save until it is destroyed the store holds an
// exclusive lock on "vault-v1.enc.lock" beside the file, and a second store on the same file, in
// this process or another, fails at once with SecureStoreError::vaultInUse, having read and
// written nothing. (A load before the vault's folder exists has nothing to guard and takes no
// lock; the first save does.)
//
// A vault file that is not the one this store last read successfully or wrote (its load failed
// or never ran, it was sealed under a key this store had to replace, or it changed on disk
// since: device, inode, size and modification time) is never overwritten: the save that would
// replace it first keeps it aside as "vault-v1.enc.unreadable-<UTC timestamp>", so a reset or
// unreachable keychain, or another writer, cannot destroy the user's codes.
class EncryptedAccountStore {
public:
    // Key names in the keychain container and the vault's file name: stored on users' computers,
    // they must never change.
    static constexpr const char* keyAccount = "vault-master-key-v1";
    static constexpr const char* sessionAccount = "native-session-v1";
    static constexpr const char* fileName = "vault-v1.enc";
    static constexpr const char* keptAsideInfix = ".unreadable-";
    static constexpr const char* lockSuffix = ".lock";

    // `filePath` absent: "Kestrova/vault-v1.enc" in the user's data folder. `now` gives the
    // time that names a kept-aside file; the system's UTC clock unless given.
    EncryptedAccountStore(std::optional<QString> filePath, std::shared_ptr<KeychainStore> keychain,
                          std::function<QDateTime()> now = systemNow);

    QCoro::Task<std::vector<OTPAccount>> loadAccounts();
    QCoro::Task<> saveAccounts(std::vector<OTPAccount> accounts);
    QCoro::Task<std::optional<AuthSession>> loadSession();
    QCoro::Task<> saveSession(AuthSession session);
    QCoro::Task<> clearSession();

    const QString& filePath() const { return filePath_; }
    static QString defaultFilePath();

private:
    static QDateTime systemNow();

    std::vector<OTPAccount> readAccounts();
    void writeAccounts(const std::vector<OTPAccount>& accounts);
    QByteArray masterKey();
    void keepAsideIfUnread();
    // Takes the vault's lock unless held; throws SecureStoreError::vaultInUse.
    void lock();

    QString filePath_;
    std::shared_ptr<KeychainStore> keychain_;
    std::function<QDateTime()> now_;
    std::optional<QByteArray> cachedMasterKey_;
    // The file this store last read successfully or wrote, readable with cachedMasterKey_ (or
    // already kept aside): the one file a save may replace without keeping it aside.
    std::optional<AtomicFile::FileIdentity> ours_;
    std::optional<FileLock> lock_;
    SerialExecutor executor_;  // last: its destructor waits for work that uses the fields above
};

}  // namespace kestrova
