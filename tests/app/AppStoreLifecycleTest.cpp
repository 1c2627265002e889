#include <gtest/gtest.h>

#include <vector>

#include "AppStoreHarness.h"

namespace kestrova {
namespace {

using test::await;
using Answer = test::ScriptedBiometrics::Answer;

enum class Event { bootstrap, inactive, active, lockNow, offline, online };

struct LifecycleCase {
    const char* name;
    bool pin;
    bool fingerprint;  // the preference
    bool signedIn;
    std::vector<Event> events;
    bool covered;
    bool locked;
    int prompts;
    int syncs;  // profile refreshes are counted apart where they matter
    bool offline = false;
    Answer answer = Answer::decline;
};

void apply(AppStore& store, test::StoreHarness& harness, Event event) {
    switch (event) {
    case Event::bootstrap:
        await(store.bootstrap());
        break;
    case Event::inactive:
        store.applicationBecameInactive();
        break;
    case Event::active:
        store.applicationBecameActive();
        break;
    case Event::lockNow:
        store.lockNow();
        break;
    case Event::offline:
        harness.network->report(false);
        break;
    case Event::online:
        harness.network->report(true);
        break;
    }
}

// What each sequence of lifecycle events leaves: the cover, the lock, the fingerprint prompts
// and the synchronisations started (a signed-in start counts one of its own).
TEST(AppStoreLifecycleTest, EventsMoveTheCoverTheLockAndTheBackgroundWork) {
    using enum Event;
    const LifecycleCase cases[] = {
        {"first start", false, false, false, {bootstrap}, false, false, 0, 0},
        {"away without a PIN", false, false, false, {bootstrap, inactive}, true, false, 0, 0},
        {"back without a PIN", false, false, false, {bootstrap, inactive, active}, false, false, 0, 0},
        {"start with a PIN", true, false, false, {bootstrap}, false, true, 0, 0},
        {"away with a PIN", true, false, false, {bootstrap, inactive}, true, true, 0, 0},
        {"back with a PIN, no fingerprint", true, false, false, {bootstrap, inactive, active}, true, true, 0, 0},
        {"back with the fingerprint declined", true, true, false, {bootstrap, inactive, active}, true, true, 1, 0},
        {"back with the fingerprint matched", true, true, false, {bootstrap, inactive, active}, false, false, 1, 0, false, Answer::match},
        {"launch with the fingerprint", true, true, false, {bootstrap, active}, false, true, 1, 0},
        {"lock command with a PIN", true, false, false, {bootstrap, lockNow}, true, true, 0, 0},
        {"lock command without a PIN", false, false, false, {bootstrap, lockNow}, false, false, 0, 0},
        {"signed-in start", false, false, true, {bootstrap}, false, false, 0, 1},
        {"signed in, back online and idle", false, false, true, {bootstrap, inactive, active}, false, false, 0, 2},
        {"signed in, back while offline", false, false, true, {bootstrap, offline, active}, false, false, 0, 1, true},
        {"signed in, active before the start ended", false, false, true, {active, bootstrap}, false, false, 0, 1},
        {"signed in and locked: still in step", true, false, true, {bootstrap, inactive, active}, true, true, 0, 2},
        {"the network returns", false, false, true, {bootstrap, offline, online}, false, false, 0, 2},
        {"the first report says connected", false, false, true, {bootstrap, online}, false, false, 0, 1},
        {"connected reported twice", false, false, true, {bootstrap, offline, online, online}, false, false, 0, 2},
        {"the network goes", false, false, true, {bootstrap, offline}, false, false, 0, 1, true},
        {"the network returns while signed out", false, false, false, {bootstrap, offline, online}, false, false, 0, 0},
    };
    for (const LifecycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::StoreHarness harness;
        if (c.pin) harness.storePIN();
        if (c.fingerprint) harness.preferences->setBool(test::biometricsKey, true);
        if (c.signedIn) harness.storeSession();
        harness.biometrics->answerWith(c.answer);
        auto store = harness.makeStore();
        test::RequestCounter requests(*store);

        for (Event event : c.events) apply(*store, harness, event);
        harness.settle();

        EXPECT_EQ(store->privacyCovered(), c.covered);
        EXPECT_EQ(store->isLocked(), c.locked);
        EXPECT_EQ(harness.biometrics->prompts(), c.prompts);
        EXPECT_EQ(requests.syncs, c.syncs);
        EXPECT_EQ(store->isOffline(), c.offline);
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

}  // namespace
}  // namespace kestrova
