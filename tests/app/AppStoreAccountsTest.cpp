#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/AppStoreHarness.h"
#include "support/SampleAccounts.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::sampleAccount;

class AppStoreAccountsTest : public ::testing::Test {
protected:
    // A started store on a vault of three accounts, the first one known to the service.
    void start(bool signedIn) {
        auto accounts = test::sampleAccounts(3);
        accounts[0].remoteID = QUuid::createUuid();
        accounts[0].syncStatus = SyncStatus::synced;
        harness.storeVault(accounts);
        if (signedIn) harness.storeSession();
        store = harness.makeStore();
        await(store->bootstrap());
        requests.emplace(*store);
    }

    test::StoreHarness harness;
    std::unique_ptr<AppStore> store;
    std::optional<test::RequestCounter> requests;
};

// Each change writes the list as it was when the change was made, in the order of the changes:
// the file ends with the last one, whatever order the writes would finish in on their own.
TEST_F(AppStoreAccountsTest, ChangesReachTheVaultInTheOrderTheyWereMade) {
    start(false);
    auto first = store->save(sampleAccount(7));
    auto second = store->remove(sampleAccount(1));
    auto third = store->save(sampleAccount(8));
    await(std::move(first));
    await(std::move(second));
    await(std::move(third));

    EXPECT_EQ(harness.vaultOnDisk(), test::asStored(store->accounts()));
    EXPECT_EQ(store->accounts().size(), 4u);
    EXPECT_EQ(store->accounts().back().updatedAt, harness.clock->now());
    EXPECT_FALSE(store->errorMessage());
}

TEST_F(AppStoreAccountsTest, AFailedWriteShowsItsErrorAndKeepsTheChange) {
    start(false);
    harness.breakVaultFolder();
    await(store->save(sampleAccount(7)));

    ASSERT_TRUE(store->errorMessage());
    EXPECT_TRUE(store->errorMessage()->startsWith(QStringLiteral("Ошибка файла: ")));
    EXPECT_EQ(store->accounts().back().id, sampleAccount(7).id);

    harness.repairVaultFolder();
    await(store->save(sampleAccount(8)));
    const auto onDisk = harness.vaultOnDisk();
    ASSERT_EQ(onDisk.size(), 5u);
    EXPECT_EQ(onDisk[3].id, sampleAccount(7).id);
}

// After a change: the vault is written, then, when signed in, one synchronisation (an order
// upload after a move). A removal of an account that is gone writes and starts nothing.
TEST(AppStoreAccountsSyncTest, ChangesAreWrittenAndThenSynchronisedWhenSignedIn) {
    using Operation = std::function<QCoro::Task<>(AppStore&)>;
    struct Case {
        const char* name;
        Operation operation;
        bool writes;
        int syncs;
        int orderSyncs;
    };
    const Operation saveNew = [](AppStore& s) { return s.save(sampleAccount(7)); };
    const Operation removeKnown = [](AppStore& s) { return s.remove(sampleAccount(0)); };
    const Operation removeGone = [](AppStore& s) { return s.remove(sampleAccount(9)); };
    const Operation move = [](AppStore& s) { return s.move({0}, 3); };
    const Operation importNothingNew = [](AppStore& s) {
        return s.importAccounts(test::sampleAccounts(2));
    };
    const Case cases[] = {
        {"save", saveNew, true, 1, 0},
        {"remove", removeKnown, true, 1, 0},
        {"remove an account that is gone", removeGone, false, 0, 0},
        {"move", move, true, 0, 1},
        {"import without anything new", importNothingNew, true, 1, 0},
    };
    for (const Case& c : cases) {
        for (bool signedIn : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (signedIn ? ", signed in" : ", signed out"));
            test::StoreHarness harness;
            harness.storeVault(test::sampleAccounts(3));
            if (signedIn) harness.storeSession();
            auto store = harness.makeStore();
            await(store->bootstrap());
            test::RequestCounter requests(*store);
            const QByteArray before = harness.vaultBytes();

            await(c.operation(*store));

            // Every write seals with a fresh nonce, so any write changes the bytes.
            EXPECT_EQ(harness.vaultBytes() != before, c.writes);
            EXPECT_EQ(harness.vaultOnDisk(), test::asStored(store->accounts()));
            EXPECT_EQ(requests.syncs, signedIn ? c.syncs : 0);
            EXPECT_EQ(requests.orderSyncs, signedIn ? c.orderSyncs : 0);
        }
    }
}

TEST_F(AppStoreAccountsTest, StatusesFollowTheSignedInState) {
    // The service refuses everything, so the statuses stay as the changes left them.
    harness.service.server().setFallback([](const test::RecordedRequest&) {
        return test::ScriptedAnswer::message(400, QStringLiteral("Некорректный запрос."));
    });
    start(true);
    store->setErrorMessage(std::nullopt);
    await(store->save(sampleAccount(7)));
    await(store->remove(sampleAccount(0)));
    await(store->remove(sampleAccount(1)));
    await(store->importAccounts({sampleAccount(8)}));

    const auto& accounts = store->accounts();
    ASSERT_EQ(accounts.size(), 4u);
    EXPECT_EQ(accounts[0].syncStatus, SyncStatus::pendingDelete);
    EXPECT_EQ(accounts[0].deletedAt, harness.clock->now());
    EXPECT_EQ(accounts[2].syncStatus, SyncStatus::pendingCreate);
    EXPECT_EQ(accounts[3].syncStatus, SyncStatus::pendingCreate);
    EXPECT_EQ(store->visibleAccounts().size(), 3u);
}

// Positions count in the list the window shows: under a search, the filtered one.
TEST_F(AppStoreAccountsTest, MovePositionsCountInTheVisibleList) {
    start(false);
    store->setSearch(QStringLiteral("ISSUER 2"));
    int visibleChanges = 0;
    QObject::connect(store.get(), &AppStore::visibleAccountsChanged, store.get(),
                     [&] { ++visibleChanges; });
    await(store->move({0}, 0));
    EXPECT_EQ(store->accounts()[2].sortOrder, 0);
    EXPECT_EQ(store->accounts()[0].sortOrder, 0);
    EXPECT_EQ(store->accounts()[1].sortOrder, 1);
    EXPECT_EQ(visibleChanges, 1);

    store->setSearch(QString());
    EXPECT_EQ(store->visibleAccounts().size(), 3u);
    EXPECT_EQ(visibleChanges, 2);
}

TEST_F(AppStoreAccountsTest, CopiedCodesAreClearedOnlyWhileTheSwitchIsOn) {
    start(false);
    EXPECT_TRUE(store->clipboardClearEnabled()) << "on at every start";
    store->copyCode(QStringLiteral("123456"));
    EXPECT_TRUE(harness.clipboard->isMarkedSecret());
    harness.clock->advance(30s);
    EXPECT_EQ(harness.clipboard->text(), std::nullopt);

    store->setClipboardClearEnabled(false);
    store->copyCode(QStringLiteral("654321"));
    harness.clock->advance(10min);
    EXPECT_EQ(harness.clipboard->text(), QStringLiteral("654321"));
}

}  // namespace
}  // namespace kestrova
