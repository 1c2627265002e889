/*
 * Each operation hands its work to the serial executor as a lambda that holds its own copies of
 * the arguments, then awaits it. A result or an exception thrown on the worker thread comes back
 * through the awaited task.
 */
#include "BackupTransfer.h"

#include "core/backup/BackupManager.h"

namespace kestrova {

QCoro::Task<QString> BackupTransfer::exportText(std::vector<OTPAccount> accounts,
                                                QString password) {
    // The accounts are moved into the lambda, so the worker reads its own copy and not the
    // coroutine's parameter.
    auto work = executor_.run([accounts = std::move(accounts), password] {
        return BackupManager::exportBackup(accounts, password);
    });
    co_return co_await std::move(work);
}

QCoro::Task<> BackupTransfer::write(BackupDocument document, QString path) {
    auto work = executor_.run([document = std::move(document), path] { document.write(path); });
    co_await std::move(work);
}

QCoro::Task<std::vector<OTPAccount>> BackupTransfer::readAccounts(QString path, QString password) {
    auto work = executor_.run([path, password] {
        return BackupManager::importBackup(BackupDocument::read(path).text, password);
    });
    co_return co_await std::move(work);
}

}  // namespace kestrova
