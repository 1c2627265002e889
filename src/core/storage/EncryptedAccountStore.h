#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

#include "api/AuthSession.h"
#include "async/SerialExecutor.h"
#include "otp/OTPAccount.h"
#include "storage/KeychainStore.h"

namespace kestrova {

// The vault: the account list in one AES-256-GCM file (12-byte nonce, ciphertext, 16-byte tag)
// under a random master key kept in the keychain container; and the signed-in session, kept in
// the container as JSON.
//
// Serialised: every operation runs one at a time on the store's own thread and is awaited.
// Errors arrive unchanged: SecureStoreError, crypto::CryptoError, DecodingError, FileError.
//
// A vault file that this store has not read successfully (its load failed or never ran), or that
// was sealed under a key this store had to replace, is never overwritten: the save that would
// replace it first moves it aside as "vault-v1.enc.unreadable-<UTC timestamp>", so a reset or
// unreachable keychain cannot destroy the user's codes.
class EncryptedAccountStore {
public:
    static constexpr const char* keyAccount = "vault-master-key-v1";
    static constexpr const char* sessionAccount = "native-session-v1";
    static constexpr const char* fileName = "vault-v1.enc";
    static constexpr const char* keptAsideInfix = ".unreadable-";

    // `filePath` absent: "Kestrova/vault-v1.enc" in the user's data folder.
    EncryptedAccountStore(std::optional<QString> filePath, std::shared_ptr<KeychainStore> keychain);

    QCoro::Task<std::vector<OTPAccount>> loadAccounts();
    QCoro::Task<> saveAccounts(std::vector<OTPAccount> accounts);
    QCoro::Task<std::optional<AuthSession>> loadSession();
    QCoro::Task<> saveSession(AuthSession session);
    QCoro::Task<> clearSession();

    const QString& filePath() const { return filePath_; }
    static QString defaultFilePath();

private:
    std::vector<OTPAccount> readAccounts();
    void writeAccounts(const std::vector<OTPAccount>& accounts);
    QByteArray masterKey();
    void keepAsideIfUnread();

    QString filePath_;
    std::shared_ptr<KeychainStore> keychain_;
    std::optional<QByteArray> cachedMasterKey_;
    // True once the file on disk is known to be readable with cachedMasterKey_: after a
    // successful load or a save by this store.
    bool fileIsOurs_ = false;
    SerialExecutor executor_;  // last: its destructor waits for work that uses the fields above
};

}  // namespace kestrova
