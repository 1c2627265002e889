#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include "core/crypto/SecureRandom.h"
#include "core/storage/EncryptedAccountStore.h"
#include "support/AwaitTask.h"
#include "support/SampleAccounts.h"
#include "support/StorageFixtures.h"

namespace kestrova {
namespace {

using test::await;

int lastReported(const QByteArray& output, int otherwise) {
    const QList<QByteArray> lines = output.trimmed().split('\n');
    bool ok = false;
    const int value = lines.last().toInt(&ok);
    return ok ? value : otherwise;
}

// A child saves a growing list in a loop and is killed with SIGKILL at random moments. After
// each kill the vault loads and holds the last list the child reported saved, or the one it was
// writing; the next save clears whatever the killed one left behind.
TEST(VaultCrashTest, KilledSavesLeaveTheOldOrTheNewListAndNoLeftovers) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("vault-v1.enc"));
    const QByteArray key = crypto::secureRandomBytes(32);
    test::MemoryKeychainSetup setup;
    setup.keychain->set(key, QStringLiteral("vault-master-key-v1"));

    int previous = 0;
    for (int kill = 0; kill < 50; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        QProcess child;
        child.start(QStringLiteral(KESTROVA_STORAGE_CHILD),
                    {QStringLiteral("save-loop"), path, QString::fromLatin1(key.toBase64())});
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(child.waitForReadyRead(20000)) << "the child saved nothing";
        QThread::msleep(QRandomGenerator::global()->bounded(40));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        const int reported = lastReported(child.readAllStandardOutput(), previous);

        const auto accounts = await(EncryptedAccountStore(path, setup.keychain).loadAccounts());
        const int found = static_cast<int>(accounts.size());
        EXPECT_TRUE(found == reported || found == reported + 1)
            << "reported " << reported << ", found " << found;
        EXPECT_EQ(accounts, test::sampleAccounts(found));
        previous = found;
    }

    EncryptedAccountStore store(path, setup.keychain);
    await(store.loadAccounts());
    await(store.saveAccounts(test::sampleAccounts(1)));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("vault-v1.enc"), QStringLiteral("vault-v1.enc.lock")}));
}

}  // namespace
}  // namespace kestrova
