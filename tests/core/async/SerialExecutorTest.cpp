/*
 * Tests SerialExecutor from the awaiting side: errors thrown by storage and lock work come back
 * through test::await with their own types and values, and jobs given to one executor run away
 * from the application's thread, one at a time, in the order they were started. Each test drives
 * its tasks to completion synchronously through await.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include "core/async/SerialExecutor.h"
#include "core/storage/EncryptedAccountStore.h"
#include "core/storage/LocalLockManager.h"
#include "core/storage/StorageErrors.h"
#include "support/AwaitTask.h"
#include "support/StorageFixtures.h"

namespace kestrova {
namespace {

using test::await;

// Errors thrown on the stores' threads reach the awaiting side as their own types, not as
// QtConcurrent's QUnhandledException.
TEST(SerialExecutorTest, StoreErrorsArriveAsThemselves) {
    QTemporaryDir folder;
    test::MemoryKeychainSetup setup;
    const QString path = folder.filePath(QStringLiteral("vault-v1.enc"));
    // Writing a vault first gives the load below a file to read; removing the key under that name
    // then makes the load fail with missingMasterKey.
    await(EncryptedAccountStore(path, setup.keychain).saveAccounts({}));
    setup.keychain->remove(QStringLiteral("vault-master-key-v1"));
    try {
        await(EncryptedAccountStore(path, setup.keychain).loadAccounts());
        FAIL();
    } catch (const SecureStoreError& error) {
        EXPECT_EQ(error, SecureStoreError::missingMasterKey());
    }

    test::MemoryKeychainSetup locked;
    // A separate keychain whose find operation reports locked: the session load must surface that
    // status as a keychain error, whose description is also pinned.
    locked.backend->failWith(MemoryKeychain::Operation::find, KeychainStatus::locked);
    try {
        await(EncryptedAccountStore(path, locked.keychain).loadSession());
        FAIL();
    } catch (const SecureStoreError& error) {
        EXPECT_EQ(error, SecureStoreError::keychain(KeychainStatus::locked));
        EXPECT_EQ(error.description(),
                  QStringLiteral("Ошибка хранилища ключей (связка ключей заблокирована)."));
    }

    LocalLockManager manager(setup.keychain, nullptr);
    try {
        // A two-character PIN is refused as weakPIN, and the error arrives as LocalLockError
        // itself.
        await(manager.setPIN(QStringLiteral("12")));
        FAIL();
    } catch (const LocalLockError& error) {
        EXPECT_EQ(error, LocalLockError(LocalLockError::Code::weakPIN));
    }
}

// Work runs off the caller's thread, one call at a time, in the order it was started.
TEST(SerialExecutorTest, RunsOneCallAtATimeOffTheCallersThread) {
    SerialExecutor executor;
    std::atomic<int> running = 0;
    std::atomic<int> overlaps = 0;
    std::vector<int> order;
    // Each job counts how many jobs are running at once; with serial execution that count never
    // exceeds one, so overlaps stays zero and order is appended by one job at a time.
    auto step = [&](int index) {
        return executor.run([&, index] {
            if (++running > 1) ++overlaps;
            QThread::msleep(2);
            order.push_back(index);
            EXPECT_NE(QThread::currentThread(), QCoreApplication::instance()->thread());
            --running;
            return index;
        });
    };
    auto first = step(0);
    auto second = step(1);
    auto third = step(2);
    // Awaiting the last job first: by the time it finishes the earlier ones must already have run,
    // and their tasks still yield their own results when awaited afterwards.
    EXPECT_EQ(await(std::move(third)), 2);
    EXPECT_EQ(await(std::move(first)), 0);
    EXPECT_EQ(await(std::move(second)), 1);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace kestrova
