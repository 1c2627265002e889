/*
 * Exercises AppStore::bootstrap on the test harness: each test seeds a vault, keychain items,
 * preferences or a session, makes a store, awaits bootstrap and then checks the store's state, the
 * files and the keychain calls. RequestCounter is connected before bootstrap so that any
 * synchronisation a start requests is counted. Tests that loop over cases build a fresh
 * StoreHarness for each case, so no case sees another's folder, keychain or preferences.
 */
#include <gtest/gtest.h>

#include "app/AppStoreHarness.h"
#include "core/crypto/CryptoError.h"
#include "core/json/DecodingError.h"
#include "core/storage/StorageErrors.h"
#include "support/SampleAccounts.h"

namespace kestrova {
namespace {

using test::await;
using Op = MemoryKeychain::Operation;

// The shared harness serves the single-scenario tests; the case loops make their own harness
// instead.
class AppStoreBootstrapTest : public ::testing::Test {
protected:
    test::StoreHarness harness;
};

TEST_F(AppStoreBootstrapTest, AFirstStartLoadsNothingAndWritesNothing) {
    auto store = harness.makeStore();
    test::RequestCounter requests(*store);
    await(store->bootstrap());

    EXPECT_TRUE(store->hasBootstrapped());
    EXPECT_TRUE(store->accounts().empty());
    EXPECT_FALSE(store->isLocked());
    EXPECT_FALSE(store->pinEnabled());
    EXPECT_FALSE(store->session());
    EXPECT_FALSE(store->errorMessage());
    EXPECT_EQ(requests.syncs, 0);
    EXPECT_EQ(harness.network->starts(), 0);  // nothing reads the network without a session
    // The vault folder is not even created, so a first start leaves no trace on disk.
    EXPECT_FALSE(QFileInfo::exists(harness.folder));
    // The master key is made by the first save, not by a start.
    EXPECT_FALSE(harness.keychainStore()->data(QLatin1String(EncryptedAccountStore::keyAccount)));
}

// The lock is decided before the accounts are in memory, and the fingerprint follows the
// preference only while a PIN exists.
TEST_F(AppStoreBootstrapTest, AStoredPINLocksBeforeAnyAccountIsLoaded) {
    struct Case {
        const char* name;
        bool pin;
        std::optional<bool> preference;
        bool biometrics;
    };
    const Case cases[] = {
        {"PIN, preference absent", true, std::nullopt, false},
        {"PIN, fingerprint on", true, true, true},
        {"PIN, fingerprint off", true, false, false},
        {"no PIN, preference left on", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StoreHarness h;
        h.storeVault(test::sampleAccounts(2));
        if (c.pin) h.storePIN();
        if (c.preference) h.preferences->setBool(test::biometricsKey, *c.preference);
        auto store = h.makeStore();
        // Holds isLocked as it was when accountsChanged fired; it stays empty if the accounts
        // never load, which makes every case fail its check.
        std::optional<bool> lockedWhenLoaded;
        QObject::connect(store.get(), &AppStore::accountsChanged, store.get(),
                         [&] { lockedWhenLoaded = store->isLocked(); });

        await(store->bootstrap());

        // With a PIN the store must already be locked when the accounts arrive; if the lock were
        // decided after loading, this would read false.
        EXPECT_EQ(lockedWhenLoaded, c.pin);
        EXPECT_EQ(store->isLocked(), c.pin);
        EXPECT_EQ(store->pinEnabled(), c.pin);
        // The last case keeps the preference on but has no PIN, so the fingerprint stays off.
        EXPECT_EQ(store->biometricsEnabled(), c.biometrics);
        EXPECT_FALSE(store->privacyCovered());
        EXPECT_EQ(store->accounts(), test::sampleAccounts(2));
    }
}

// A start that cannot read the vault shows why and goes no further: no session, no
// synchronisation, and the file and the keychain stay exactly as they were.
TEST_F(AppStoreBootstrapTest, AnUnreadableStartShowsItsErrorAndTouchesNothing) {
    enum class Fault { foreignFile, keyMissing, keychainLocked };
    struct Case {
        const char* name;
        Fault fault;
        QString expected;
    };
    const Case cases[] = {
        {"a file the key does not open", Fault::foreignFile,
         crypto::CryptoError(crypto::CryptoError::Code::authenticationFailed).description()},
        {"a file without its key", Fault::keyMissing,
         SecureStoreError::missingMasterKey().description()},
        {"a keychain that does not open", Fault::keychainLocked,
         SecureStoreError::keychain(KeychainStatus::locked).description()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StoreHarness h;
        h.storeSession();
        // No storeVault here, so no saveAccounts runs; the file is 64 bytes of 'x' with nothing in
        // the keychain made by a vault save.
        if (c.fault == Fault::keyMissing) {
            QDir().mkpath(h.folder);
            QFile file(h.vaultPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(64, 'x'));
        } else {
            h.storeVault(test::sampleAccounts(1));
        }
        // Overwrites 7 bytes at offset 20 of a sealed vault, so the AES-GCM check fails when the
        // key opens it.
        if (c.fault == Fault::foreignFile) {
            QFile file(h.vaultPath);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.seek(20);
            file.write("flipped");
        }
        const QByteArray bytes = h.vaultBytes();
        auto store = h.makeStore();
        // The failure is set only after makeStore, because makeStore moves the items into a new
        // MemoryKeychain and replaces h.keychain; a failure set earlier would sit on the discarded
        // backend.
        if (c.fault == Fault::keychainLocked) {
            h.keychain->failWith(Op::find, KeychainStatus::locked);
        }
        test::RequestCounter requests(*store);

        await(store->bootstrap());

        EXPECT_EQ(store->errorMessage(), c.expected);
        EXPECT_TRUE(store->hasBootstrapped());
        EXPECT_TRUE(store->accounts().empty());
        EXPECT_FALSE(store->session());
        EXPECT_FALSE(store->isLocked());
        EXPECT_EQ(requests.syncs, 0);
        EXPECT_EQ(h.vaultBytes(), bytes);
        // Only the vault and its lock file: a failed start leaves no temporary or replacement file
        // behind.
        EXPECT_EQ(h.filesInFolder(), (QStringList{QStringLiteral("vault-v1.enc"),
                                                  QStringLiteral("vault-v1.enc.lock")}));
        // Neither add nor update was called, so the failed start neither created nor overwrote a
        // key.
        EXPECT_EQ(h.keychain->callCount(Op::add) + h.keychain->callCount(Op::update), 0);
    }
}

TEST_F(AppStoreBootstrapTest, ASessionThatCannotBeReadLeavesTheAccountsShownAndSignedOut) {
    harness.storeVault(test::sampleAccounts(2));
    // The session item holds bytes that are not JSON; decoding it fails, yet the accounts still
    // load.
    harness.keychainStore()->set(QByteArrayLiteral("not json"),
                                 QLatin1String(EncryptedAccountStore::sessionAccount));
    auto store = harness.makeStore();
    test::RequestCounter requests(*store);
    await(store->bootstrap());

    EXPECT_EQ(store->errorMessage(), DecodingError(QString(), QString()).description());
    EXPECT_EQ(store->accounts(), test::sampleAccounts(2));
    EXPECT_FALSE(store->session());
    EXPECT_EQ(requests.syncs, 0);
    EXPECT_TRUE(store->hasBootstrapped());
}

TEST_F(AppStoreBootstrapTest, ASignedInStartSynchronisesOnceBeforeItCountsAsStarted) {
    const AuthSession session = harness.storeSession();
    auto store = harness.makeStore();
    std::optional<bool> startedWhenSyncing;
    // Records hasBootstrapped when the sync request is emitted; the expected false shows the
    // request comes before the store counts as started.
    QObject::connect(store.get(), &AppStore::syncRequested, store.get(),
                     [&] { startedWhenSyncing = store->hasBootstrapped(); });
    await(store->bootstrap());

    EXPECT_EQ(store->session(), session);
    EXPECT_EQ(startedWhenSyncing, false);
    EXPECT_TRUE(store->hasBootstrapped());
}

// The window shown again must not reload the vault over changes whose write failed.
TEST_F(AppStoreBootstrapTest, ASecondStartOfTheSameStoreDoesNothing) {
    harness.storeVault(test::sampleAccounts(1));
    auto store = harness.makeStore();
    await(store->bootstrap());
    // With the folder blocked, the save fails on disk but its account stays in memory, two
    // accounts in all.
    harness.breakVaultFolder();
    await(store->save(test::sampleAccount(1)));
    ASSERT_TRUE(store->errorMessage());

    test::RequestCounter requests(*store);
    // A reload here would bring back the one account on disk and drop the unsaved one.
    await(store->bootstrap());

    EXPECT_EQ(store->accounts().size(), 2u);
    EXPECT_EQ(requests.syncs, 0);
}

// The network monitor starts with the first session, whether the start loads one or the user
// signs in later, and only once however often the user signs out and in again.
TEST_F(AppStoreBootstrapTest, TheNetworkMonitorStartsWithTheFirstSession) {
    {
        // A separate harness with a stored session; its store is destroyed when the block ends.
        test::StoreHarness h;
        h.storeSession();
        auto store = h.makeStore();
        await(store->bootstrap());
        EXPECT_EQ(h.network->starts(), 1);
    }
    harness.service.addUser(QStringLiteral("me@example.org"), QStringLiteral("password1"));
    auto store = harness.makeStore();
    await(store->bootstrap());
    // This store has no session yet, so bootstrap does not start its monitor.
    EXPECT_EQ(harness.network->starts(), 0);
    // The monitor is replaced only by makeStore, so after the second sign-in the count still reads
    // 1 on the same monitor.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(await(store->authenticate(QStringLiteral("me@example.org"),
                                              QStringLiteral("password1"), false)));
        EXPECT_EQ(harness.network->starts(), 1);
        await(store->logout());
        ASSERT_FALSE(store->session());
    }
}

}  // namespace
}  // namespace kestrova
