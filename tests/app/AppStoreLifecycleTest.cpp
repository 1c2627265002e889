#include <gtest/gtest.h>

#include <vector>

#include "app/AppStoreHarness.h"
#include "support/SampleAccounts.h"

namespace kestrova {
namespace {

using test::await;
using Answer = test::ScriptedBiometrics::Answer;

// The starting point of a case, as flags.
enum Setup : unsigned {
    none = 0,
    pin = 1,          // a PIN is stored
    fingerprint = 2,  // the fingerprint preference is on
    signedIn = 4,     // a session is stored
    matching = 8,     // the finger matches (otherwise the prompt is declined)
};

// The state a case ends in, as flags.
enum State : unsigned { open = 0, covered = 1, locked = 2, offline = 4 };

struct LifecycleCase {
    const char* name;
    unsigned setup;
    // B bootstrap, U unlock with the PIN, I inactive (another program has the focus), H minimised
    // or hidden, A active, L lock command, - network gone, + network usable
    const char* events;
    unsigned state;
    int prompts;
    int syncs;  // a signed-in start counts one of its own
};

void apply(AppStore& store, test::StoreHarness& harness, char event) {
    switch (event) {
        case 'B':
            await(store.bootstrap());
            break;
        case 'I':
            store.applicationBecameInactive();
            break;
        case 'H':
            store.applicationBecameHidden();
            break;
        case 'A':
            store.applicationBecameActive();
            break;
        case 'L':
            store.lockNow();
            break;
        case 'U':
            ASSERT_TRUE(await(store.unlock(test::storedPIN)));
            break;
        case '-':
            harness.network->report(false);
            break;
        case '+':
            harness.network->report(true);
            break;
        default:
            FAIL() << "unknown event " << event;
    }
}

// What each sequence of lifecycle events leaves: the cover, the lock, the fingerprint prompts
// and the synchronisations started.
TEST(AppStoreLifecycleTest, EventsMoveTheCoverTheLockAndTheBackgroundWork) {
    const LifecycleCase cases[] = {
        {"first start", none, "B", open, 0, 0},
        {"away without a PIN", none, "BI", covered, 0, 0},
        {"back without a PIN", none, "BIA", open, 0, 0},
        {"minimised without a PIN", none, "BIH", covered, 0, 0},
        {"restored without a PIN", none, "BIHA", open, 0, 0},
        {"start with a PIN", pin, "B", locked, 0, 0},
        {"unlocked, then away with a PIN", pin, "BUI", covered, 0, 0},
        {"unlocked, away and back with a PIN", pin, "BUIA", open, 0, 0},
        {"unlocked, then minimised with a PIN", pin, "BUIH", covered | locked, 0, 0},
        {"restored with a PIN, no fingerprint", pin, "BUHA", covered | locked, 0, 0},
        {"restored, fingerprint declined", pin | fingerprint, "BUHA", covered | locked, 1, 0},
        {"restored, fingerprint matched", pin | fingerprint | matching, "BUHA", open, 1, 0},
        {"launch with the fingerprint", pin | fingerprint, "BA", locked, 1, 0},
        {"lock command with a PIN", pin, "BL", covered | locked, 0, 0},
        {"lock command without a PIN", none, "BL", open, 0, 0},
        {"signed-in start", signedIn, "B", open, 0, 1},
        {"signed in, back online and idle", signedIn, "BIA", open, 0, 2},
        {"signed in, back while offline", signedIn, "B-A", offline, 0, 1},
        {"signed in, active before the start ended", signedIn, "AB", open, 0, 1},
        {"signed in and locked: still in step", signedIn | pin, "BHA", covered | locked, 0, 2},
        {"the network returns", signedIn, "B-+", open, 0, 2},
        {"the first report says connected", signedIn, "B+", open, 0, 1},
        {"connected reported twice", signedIn, "B-++", open, 0, 2},
        {"the network goes", signedIn, "B-", offline, 0, 1},
        {"the network returns while signed out", none, "B-+", open, 0, 0},
    };
    for (const LifecycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::StoreHarness harness;
        if (c.setup & pin) harness.storePIN();
        if (c.setup & fingerprint) harness.preferences->setBool(test::biometricsKey, true);
        if (c.setup & signedIn) harness.storeSession();
        harness.biometrics->answerWith((c.setup & matching) ? Answer::match : Answer::decline);
        auto store = harness.makeStore();
        test::RequestCounter requests(*store);

        for (const char* event = c.events; *event != '\0'; ++event) {
            apply(*store, harness, *event);
        }
        harness.settle();
        // A return starts its refresh and run in the background, over the network.
        test::runUntil([&] { return requests.syncs >= c.syncs && !store->isSyncing(); });

        EXPECT_EQ(store->privacyCovered(), (c.state & covered) != 0);
        EXPECT_EQ(store->isLocked(), (c.state & locked) != 0);
        EXPECT_EQ(store->isOffline(), (c.state & offline) != 0);
        EXPECT_EQ(harness.biometrics->prompts(), c.prompts);
        EXPECT_EQ(requests.syncs, c.syncs);
        EXPECT_FALSE(store->errorMessage());
        for (const QString& reason : harness.biometrics->reasons()) {
            EXPECT_EQ(reason, QStringLiteral("Разблокировать коды Kestrova"));
        }
    }
}

TEST(AppStoreLifecycleTest, ReturningRefreshesTheProfileBeforeItSynchronises) {
    test::StoreHarness harness;
    harness.storeSession();
    auto store = harness.makeStore();
    await(store->bootstrap());
    std::vector<QString> requested;
    QObject::connect(store.get(), &AppStore::profileRefreshRequested, store.get(),
                     [&] { requested.push_back(QStringLiteral("profile")); });
    QObject::connect(store.get(), &AppStore::syncRequested, store.get(),
                     [&] { requested.push_back(QStringLiteral("sync")); });

    store->applicationBecameActive();
    test::runUntil([&] { return requested.size() >= 2 && !store->isSyncing(); });

    EXPECT_EQ(requested, (std::vector<QString>{QStringLiteral("profile"), QStringLiteral("sync")}));
}

TEST(AppStoreLifecycleTest, ANetworkReportAfterTheStoreIsGoneIsIgnored) {
    test::StoreHarness harness;
    harness.storeSession();
    auto store = harness.makeStore();
    await(store->bootstrap());
    harness.network->report(false);
    store.reset();
    harness.network->report(true);  // must not reach the destroyed store
    SUCCEED();
}

// The window may close while a write is on its way: the write still reaches the disk, and
// what the store would have done after it (report a failure, synchronise) ends quietly.
TEST(AppStoreLifecycleTest, AStoreClosedDuringAWriteKeepsTheWriteAndIsNotTouchedAfter) {
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "the write fails" : "the write succeeds");
        test::StoreHarness harness;
        harness.storeSession();
        auto store = harness.makeStore();
        await(store->bootstrap());
        if (broken) harness.breakVaultFolder();
        const OTPAccount account = test::sampleAccount(7);
        auto pending = store->save(account);
        store.reset();
        await(std::move(pending));
        if (broken) {
            harness.repairVaultFolder();
            continue;
        }
        const auto onDisk = harness.vaultOnDisk();
        ASSERT_EQ(onDisk.size(), 1u);
        EXPECT_EQ(onDisk.front().id, account.id);
    }
}

}  // namespace
}  // namespace kestrova
