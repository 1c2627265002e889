#pragma once

#include <QString>

#include <vector>

#include "core/otp/OTPAccount.h"

namespace kestrova::BackupManager {

// PBKDF2-HMAC-SHA256 rounds of the backup key. Each call below derives one key: run it away
// from the main thread.
inline constexpr int iterations = 180000;

// The backup text of the accounts without a deletion mark, in order, sealed with AES-256-GCM
// under a key derived from the password and a random salt. Throws BackupError::weakPassword
// for a password of fewer than 8 user-perceived characters, or a crypto::CryptoError.
QString exportBackup(const std::vector<OTPAccount>& accounts, const QString& password);

// New accounts (fresh identities) from a backup text. All or nothing: throws
// BackupError::invalidFormat for another format, KDF, iteration count or cipher, and
// BackupError::invalidData for anything damaged, including a wrong password.
std::vector<OTPAccount> importBackup(const QString& text, const QString& password);

}  // namespace kestrova::BackupManager
