#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/AppStoreHarness.h"
#include "core/backup/BackupErrors.h"
#include "support/SampleAccounts.h"

namespace kestrova {
namespace {

using test::await;

const QString password = QStringLiteral("correct horse");

class AppStoreBackupTest : public ::testing::Test {
protected:
    std::unique_ptr<AppStore> startWith(test::StoreHarness& harness,
                                        std::vector<OTPAccount> accounts) {
        if (!accounts.empty()) harness.storeVault(std::move(accounts));
        auto store = harness.makeStore();
        await(store->bootstrap());
        return store;
    }

    QTemporaryDir files;
    const QString backupPath = files.filePath(QStringLiteral("kestrova-backup.txt"));
};

// Export, write and import through the store: a vault gets the accounts it lacks back, with new
// identities, and learns how many were there already; a second import of the same file adds
// nothing.
TEST_F(AppStoreBackupTest, AnExportedBackupComesBackIntoAFreshVault) {
    test::StoreHarness source;
    std::vector<OTPAccount> accounts = test::sampleAccounts(4);
    accounts[3].remoteID = QUuid::createUuid();
    auto exporting = startWith(source, accounts);
    // A code deleted here but not yet on the service is no part of a backup.
    await(exporting->remove(accounts[3]));
    ASSERT_EQ(exporting->accounts().size(), 4u);
    EXPECT_EQ(exporting->backupAccountCount(), 3);
    // The key derivation runs away from the main thread: the call returns before it has ended.
    auto task = exporting->exportBackup(password);
    EXPECT_FALSE(task.isReady());
    const std::optional<QString> text = await(std::move(task));
    ASSERT_TRUE(text);
    ASSERT_TRUE(await(exporting->saveBackup(BackupDocument{*text}, backupPath)));
    EXPECT_EQ(BackupDocument::read(backupPath).text, *text);

    test::StoreHarness target;
    auto importing = startWith(target, {test::sampleAccount(1)});
    EXPECT_EQ(await(importing->importBackup(backupPath, password)), (BackupImportSummary{2, 1}));
    ASSERT_EQ(importing->accounts().size(), 3u);
    for (int i : {0, 2}) {
        const OTPAccount& added = importing->accounts()[i == 0 ? 1 : 2];
        EXPECT_EQ(added.label, test::sampleAccount(i).label);
        EXPECT_NE(added.id, test::sampleAccount(i).id);
    }
    EXPECT_EQ(await(importing->importBackup(backupPath, password)), (BackupImportSummary{0, 3}));
    EXPECT_EQ(importing->accounts().size(), 3u);
    // importBackup returns once the vault is written.
    EXPECT_EQ(target.vaultOnDisk().size(), 3u);
    EXPECT_FALSE(importing->errorMessage());
}

// Every failure ends in the store's message; an import that fails adds nothing and writes
// nothing.
TEST_F(AppStoreBackupTest, FailuresShowTheirMessageAndChangeNothing) {
    test::StoreHarness harness;
    auto store = startWith(harness, test::sampleAccounts(2));
    const QString text = await(store->exportBackup(password)).value();
    ASSERT_TRUE(await(store->saveBackup(BackupDocument{text}, backupPath)));

    // Too short a password.
    EXPECT_FALSE(await(store->exportBackup(QStringLiteral("1234567"))));
    EXPECT_EQ(store->errorMessage(), BackupError(BackupError::Code::weakPassword).description());
    store->setErrorMessage(std::nullopt);

    const QByteArray before = harness.vaultBytes();
    struct Case {
        const char* what;
        QString path;
        QString password;
    };
    QFile(files.filePath(QStringLiteral("damaged.txt"))).open(QIODevice::WriteOnly);
    const std::vector<Case> cases = {
        {"wrong password", backupPath, QStringLiteral("wrong password")},
        {"damaged file", files.filePath(QStringLiteral("damaged.txt")), password},
        {"missing file", files.filePath(QStringLiteral("missing.txt")), password},
        {"a folder", files.path(), password},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        EXPECT_FALSE(await(store->importBackup(item.path, item.password)));
        EXPECT_TRUE(store->errorMessage());
        EXPECT_EQ(store->accounts().size(), 2u);
        store->setErrorMessage(std::nullopt);
    }
    EXPECT_EQ(harness.vaultBytes(), before);

    // A file that cannot be written: the message, and the chosen file's folder is left as it was.
    EXPECT_FALSE(await(store->saveBackup(
        BackupDocument{text}, files.filePath(QStringLiteral("no-such-folder/backup.txt")))));
    EXPECT_TRUE(store->errorMessage()->startsWith(QStringLiteral("Ошибка файла: ")));
}

}  // namespace
}  // namespace kestrova
