#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <vector>

#include "core/async/SerialExecutor.h"
#include "core/backup/BackupDocument.h"
#include "core/otp/OTPAccount.h"

namespace kestrova {

// The backup file's work away from the main thread: each call derives one key (180 000 PBKDF2
// rounds) or touches one file, so it runs on a thread of its own, one call at a time, and its
// result or error comes back to the awaiting coroutine on the main thread.
class BackupTransfer {
public:
    // The backup text of `accounts` under `password` (BackupManager::exportBackup).
    QCoro::Task<QString> exportText(std::vector<OTPAccount> accounts, QString password);
    // Replaces the file at `path`, and only that file, with the document (atomically).
    QCoro::Task<> write(BackupDocument document, QString path);
    // Reads the file at `path` and decodes it with `password`. All or nothing: any failure
    // (unreadable file, wrong password, damaged backup) throws and answers no account.
    QCoro::Task<std::vector<OTPAccount>> readAccounts(QString path, QString password);

private:
    SerialExecutor executor_;
};

}  // namespace kestrova
