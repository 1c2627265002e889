#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/AppStoreHarness.h"
#include "app/sync/SyncExpectations.h"
#include "core/otp/Base32.h"
#include "support/SampleAccounts.h"
#include "support/ServiceMode.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::ScriptedAnswer;

const QString email = QStringLiteral("me@example.org");
const QString cursorKey = QStringLiteral("kestrova.sync.cursor.me@example.org");

void runUntil(const std::function<bool()>& done) {
    ASSERT_TRUE(test::runUntil(done)) << "timed out";
}

OTPAccount account(int index, SyncStatus status = SyncStatus::localOnly) {
    OTPAccount result = test::sampleAccount(index);
    result.syncStatus = status;
    return result;
}

QString label(const std::optional<test::FakeVaultItem>& item) {
    return item && item->payload ? item->payload->value(QStringLiteral("label")).toString()
                                 : QString();
}

QString clientId(const OTPAccount& account) {
    return account.id.toString(QUuid::WithoutBraces).toUpper();
}

class SyncEngineTest : public ::testing::Test {
protected:
    SyncEngineTest() {
        harness.clock->setSleepsEndAtOnce(true);
        // One time line for both sides, so "later than the last sync" means what it says.
        harness.service.setClock([clock = harness.clock] { return clock->now(); });
        harness.storeSession();
    }

    // A start of the program on `vault`; a signed-in start synchronises once.
    void start(std::vector<OTPAccount> vault = {}) {
        harness.storeVault(std::move(vault));
        store = harness.makeStore();
        await(store->bootstrap());
    }
    void expectInStep() { test::expectInStep(store->accounts(), harness.service, email); }
    const OTPAccount& local(const QUuid& id) {
        for (const OTPAccount& a : store->accounts()) {
            if (a.id == id) return a;
        }
        static const OTPAccount none;
        ADD_FAILURE() << "no account " << id.toString().toStdString();
        return none;
    }
    std::optional<QDateTime> newestOnService() {
        std::optional<QDateTime> newest;
        for (const auto& item : harness.service.items(email)) {
            if (!newest || item.updatedAt > *newest) newest = item.updatedAt;
        }
        return newest;
    }

    test::StoreHarness harness;
    std::unique_ptr<AppStore> store;
};

TEST_F(SyncEngineTest, AFirstRunUploadsWhatIsHereAndTakesWhatIsThere) {
    KESTROVA_FAKE_SERVICE_ONLY("an item without payload");
    harness.service.addItem(
        email, test::FakeSyncService::payload(QStringLiteral("Remote"), QStringLiteral("r@x.org")));
    const auto tombstone = harness.service.addItem(
        email, test::FakeSyncService::payload(QStringLiteral("Gone"), QStringLiteral("g@x.org")));
    harness.service.deleteItem(email, tombstone.id);
    harness.service.addItem(email, std::nullopt);  // an item this client cannot read
    OTPAccount neverUploaded = account(2, SyncStatus::pendingDelete);
    neverUploaded.deletedAt = harness.clock->now();
    // Made on the service from this account, which never heard back: the pull matches it by the
    // client id instead of adding a second account.
    const OTPAccount unanswered = account(3, SyncStatus::conflict);
    harness.service.addItem(
        email, test::FakeSyncService::payload(QStringLiteral("Issuer 3"), unanswered.label),
        clientId(unanswered));
    harness.clock->advance(1s);

    start({account(0), account(1, SyncStatus::pendingCreate), neverUploaded, unanswered});

    expectInStep();
    EXPECT_EQ(store->accounts().size(), 4u);
    EXPECT_TRUE(local(unanswered.id).remoteID);
    EXPECT_TRUE(harness.service.clientRequests("DELETE").empty());
    EXPECT_EQ(harness.preferences->date(cursorKey), newestOnService());
    EXPECT_EQ(store->lastSyncAt(), harness.clock->now());
    EXPECT_FALSE(store->errorMessage());
    EXPECT_FALSE(store->isSyncing());
    EXPECT_EQ(harness.vaultOnDisk(), test::asStored(store->accounts()));
}

// The window's list copies every visible row at each announcement: announced once per upload, a
// first run of many accounts would cost the square of their number. A run announces what its
// uploads changed once, however many there were.
TEST_F(SyncEngineTest, ARunAnnouncesItsUploadsOnceHoweverManyThereAre) {
    const auto announcementsOfAFirstRun = [](int count) {
        test::StoreHarness h;
        h.storeSession();
        std::vector<OTPAccount> vault;
        for (int i = 0; i < count; ++i) vault.push_back(account(i, SyncStatus::pendingCreate));
        h.storeVault(vault);
        auto s = h.makeStore();
        int announced = 0;
        QObject::connect(s.get(), &AppStore::visibleAccountsChanged, s.get(),
                         [&announced] { ++announced; });
        await(s->bootstrap());
        test::expectInStep(s->accounts(), h.service, email);
        return announced;
    };
    const int one = announcementsOfAFirstRun(1);
    EXPECT_GT(one, 0);
    EXPECT_EQ(announcementsOfAFirstRun(30), one);
}

// An account the pull matches by its client id takes that item's remote id and gives up the one
// it had: a later item with the old id is not applied over it again but arrives as an account of
// its own.
TEST_F(SyncEngineTest, AnAccountMatchedByItsClientIdGivesUpItsOldRemoteID) {
    OTPAccount stale = account(0, SyncStatus::synced);
    const auto matched = harness.service.addItem(
        email, test::FakeSyncService::payload(QStringLiteral("Issuer 0"), QStringLiteral("new")),
        clientId(stale));
    harness.clock->advance(1s);
    const auto former = harness.service.addItem(
        email, test::FakeSyncService::payload(QStringLiteral("Other"), QStringLiteral("o@x.org")));
    stale.remoteID = former.id;
    harness.clock->advance(1s);

    start({stale});

    ASSERT_EQ(store->accounts().size(), 2u);
    EXPECT_EQ(local(stale.id).remoteID, matched.id);
    EXPECT_EQ(local(stale.id).label, QStringLiteral("new"));
    EXPECT_EQ(store->accounts()[1].remoteID, former.id);
    EXPECT_EQ(store->accounts()[1].issuer, QStringLiteral("Other"));
}

TEST_F(SyncEngineTest, ChangesFromAnotherDeviceArriveAtTheNextRun) {
    KESTROVA_FAKE_SERVICE_ONLY("an item without payload; the query of the client's requests");
    start({account(0), account(1), account(2), account(3)});
    const std::optional<QDateTime> cursor = harness.preferences->date(cursorKey);
    harness.clock->advance(1s);
    auto& service = harness.service;
    const QUuid edited = *local(account(0).id).remoteID;
    const QUuid withoutSecret = *local(account(1).id).remoteID;
    const QUuid deleted = *local(account(2).id).remoteID;
    const QUuid unreadable = *local(account(3).id).remoteID;
    service.editItem(email, edited,
                     test::FakeSyncService::payload(QStringLiteral("New"), QStringLiteral("n")));
    QJsonObject noSecret = test::FakeSyncService::payload(QStringLiteral("I"), QStringLiteral("l"));
    noSecret.remove(QStringLiteral("secretBase32"));
    service.editItem(email, withoutSecret, noSecret);
    service.deleteItem(email, deleted);
    const auto added = service.addItem(email, noSecret, QStringLiteral("not a uuid"));
    service.setOrder(email, {added.id, unreadable, withoutSecret, edited});
    const OTPAccount beforeUnreadable = local(account(3).id);
    service.editItem(email, unreadable, std::nullopt);
    harness.clock->advance(1s);

    await(store->sync());

    const auto pulls = service.server().requests("GET", QStringLiteral("vault/items"));
    ASSERT_FALSE(pulls.empty());
    EXPECT_EQ(
        QDateTime::fromString(pulls.back().queryValue(QStringLiteral("since")), Qt::ISODateWithMs),
        cursor);
    // The item that came without a payload leaves its account exactly as it was, order aside.
    OTPAccount unchanged = local(account(3).id);
    unchanged.sortOrder = beforeUnreadable.sortOrder;
    EXPECT_EQ(unchanged, beforeUnreadable);

    EXPECT_EQ(local(account(1).id).secretBase32, account(1).secretBase32);
    EXPECT_EQ(local(account(1).id).label, QStringLiteral("l"));
    const auto pulled = std::find_if(store->accounts().begin(), store->accounts().end(),
                                     [&](const auto& a) { return a.remoteID == added.id; });
    ASSERT_NE(pulled, store->accounts().end());
    EXPECT_EQ(pulled->localSecretAvailable, false);
    EXPECT_NO_THROW(Base32::decode(pulled->secretBase32));
    EXPECT_EQ(pulled->sortOrder, 0);
    EXPECT_EQ(store->accounts().size(), 4u);  // the deleted one is gone here too
    EXPECT_EQ(harness.preferences->date(cursorKey), newestOnService());
}

// An upload's answer goes to the account it was made for, found again by id after the call; an
// account removed meanwhile drops it (and its item goes again), one edited meanwhile keeps the
// edit and sends it next.
TEST_F(SyncEngineTest, AnUploadAnswerGoesToItsOwnAccountWhateverHappenedMeanwhile) {
    KESTROVA_FAKE_SERVICE_ONLY("an answer held back while the account changes");
    enum class Meanwhile { removed, edited };
    for (Meanwhile meanwhile : {Meanwhile::removed, Meanwhile::edited}) {
        SCOPED_TRACE(meanwhile == Meanwhile::removed ? "removed" : "edited");
        test::StoreHarness h;
        h.clock->setSleepsEndAtOnce(true);
        h.storeSession();
        h.storeVault({account(0), account(1)});
        h.service.server().enqueue("POST", QStringLiteral("vault/items"),
                                   ScriptedAnswer::passThrough().after(300ms));
        auto s = h.makeStore();
        auto boot = s->bootstrap();
        runUntil([&] {
            return !h.service.server().requests("POST", QStringLiteral("vault/items")).empty();
        });

        OTPAccount edited = s->accounts()[0];
        edited.label = QStringLiteral("edited while uploading");
        auto change = meanwhile == Meanwhile::removed ? s->remove(account(0)) : s->save(edited);
        await(std::move(boot));
        await(std::move(change));

        for (const OTPAccount& a : s->accounts()) {
            if (a.id == account(1).id) {
                EXPECT_EQ(a.label, account(1).label);  // never took the other's answer
            }
        }
        if (meanwhile == Meanwhile::edited) {
            // The edit was never overwritten; the run's pull may hold it against the item's first
            // state, and keeping it sends it.
            const OTPAccount& first = s->accounts()[0];
            EXPECT_EQ(first.label, QStringLiteral("edited while uploading"));
            EXPECT_TRUE(first.remoteID);
            if (first.syncStatus == SyncStatus::conflict) await(s->keepLocalVersion(first));
        }
        await(s->sync());
        test::expectInStep(s->accounts(), h.service, email);
        if (meanwhile == Meanwhile::edited) {
            EXPECT_EQ(s->accounts()[0].label, QStringLiteral("edited while uploading"));
        } else {
            EXPECT_EQ(s->accounts().size(), 1u);
        }
        EXPECT_FALSE(s->errorMessage());
    }
}

// A create whose answer was lost is sent again with the same client id; the service answers
// with the item it made, so nothing is doubled, in the same run or in the next.
TEST_F(SyncEngineTest, ACreateWhoseAnswerWasLostIsNotDoubled) {
    KESTROVA_FAKE_SERVICE_ONLY("lost answers");
    for (int lost : {1, 3}) {
        SCOPED_TRACE(lost);
        test::StoreHarness h;
        h.clock->setSleepsEndAtOnce(true);
        h.storeSession();
        h.storeVault({account(0)});
        h.service.loseAnswers("POST", QStringLiteral("vault/items"), lost);
        auto s = h.makeStore();
        await(s->bootstrap());
        EXPECT_EQ(s->isOffline(), lost == 3);
        if (lost == 3) h.network->report(true);  // back online: a run starts by itself
        runUntil([&] { return !s->isSyncing(); });
        await(s->sync());

        test::expectInStep(s->accounts(), h.service, email);
        ASSERT_EQ(h.service.items(email).size(), 1u);
        EXPECT_EQ(h.service.items(email)[0].clientId, clientId(account(0)));
    }
}

// Each step of a run meets each fault. A run that fails keeps every pending change and the
// cursor, and ends as its kind of failure should; the next clean run converges.
TEST_F(SyncEngineTest, EveryStepMeetsEveryFault) {
    KESTROVA_FAKE_SERVICE_ONLY("scripted faults");
    enum Outcome { succeeds, fails, failsOffline, signsOut };
    struct Fault {
        const char* name;
        std::function<void(test::RecordingServer&, const QByteArray&, const QString&)> script;
        Outcome outcome;
        std::optional<QString> message;
    };
    const QString boom = QStringLiteral("Сервис недоступен.");
    const auto times = [](int n, ScriptedAnswer answer) {
        return [n, answer](test::RecordingServer& server, const QByteArray& m, const QString& p) {
            for (int i = 0; i < n; ++i) server.enqueue(m, p, answer);
        };
    };
    const Fault faults[] = {
        {"500 three times", times(3, ScriptedAnswer::message(500, boom)), fails, boom},
        {"429, then success", times(1, ScriptedAnswer::message(429, boom)), succeeds, {}},
        {"dropped connection", times(3, ScriptedAnswer::breakOff()), failsOffline, {}},
        {"401, good refresh", times(1, ScriptedAnswer::message(401, boom)), succeeds, {}},
        {"401, refused refresh",
         [](test::RecordingServer& server, const QByteArray& m, const QString& p) {
             server.enqueue(m, p, ScriptedAnswer::message(401, QStringLiteral("x")));
             server.enqueue("POST", QStringLiteral("auth/refresh"),
                            ScriptedAnswer::message(401, QStringLiteral("x")));
         },
         signsOut,
         {}},
        {"undecodable body", times(1, ScriptedAnswer::json(200, QByteArray("{\"oops\":"))), fails,
         QStringLiteral("Не удалось прочитать данные: неверный формат.")},
    };
    enum Step { create, update, erase, pull, order, profile };
    const char* stepNames[] = {"create", "update", "delete", "pull", "order", "profile"};

    for (Step step : {create, update, erase, pull, order, profile}) {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(stepNames[step]) + ", " + fault.name);
            test::StoreHarness h;
            h.clock->setSleepsEndAtOnce(true);
            const AuthSession session = h.storeSession();
            // Here: an edit of X and the deletion of Y wait to go up, Z was never uploaded.
            const OTPAccount z = account(2);
            const auto x = h.service.addItem(
                email, test::FakeSyncService::payload(QStringLiteral("X"), QStringLiteral("x")),
                clientId(account(0)));
            const auto y = h.service.addItem(
                email, test::FakeSyncService::payload(QStringLiteral("Y"), QStringLiteral("y")),
                clientId(account(1)));
            OTPAccount xHere = account(0, SyncStatus::pendingUpdate);
            xHere.remoteID = x.id;
            xHere.label = QStringLiteral("x edited here");
            xHere.lastSyncedAt = x.updatedAt;
            OTPAccount yHere = account(1, SyncStatus::pendingDelete);
            yHere.remoteID = y.id;
            yHere.deletedAt = h.clock->now();
            h.storeVault({xHere, yHere, z});

            const QString itemPath =
                step == update
                    ? QStringLiteral("vault/items/") + x.id.toString(QUuid::WithoutBraces).toLower()
                    : QStringLiteral("vault/items/") +
                          y.id.toString(QUuid::WithoutBraces).toLower();
            const std::pair<QByteArray, QString> routes[] = {
                {"POST", QStringLiteral("vault/items")},
                {"PATCH", itemPath},
                {"DELETE", itemPath},
                {"GET", QStringLiteral("vault/items")},
                {"GET", QStringLiteral("vault/order")},
                {"GET", QStringLiteral("auth/account")},
            };
            fault.script(h.service.server(), routes[step].first, routes[step].second);

            auto s = h.makeStore();
            await(s->bootstrap());

            EXPECT_FALSE(s->isSyncing());
            const auto onService = [&](const QUuid& id) { return h.service.item(email, id); };
            switch (fault.outcome) {
                case succeeds:
                    EXPECT_FALSE(s->errorMessage());
                    EXPECT_EQ(s->lastSyncAt(), h.clock->now());
                    test::expectInStep(s->accounts(), h.service, email);
                    break;
                case fails:
                    EXPECT_FALSE(s->isOffline());
                    ASSERT_TRUE(s->errorMessage());
                    if (fault.message) {
                        EXPECT_EQ(*s->errorMessage(), *fault.message);
                    }
                    EXPECT_FALSE(s->lastSyncAt());
                    EXPECT_TRUE(s->session());
                    break;
                case failsOffline:
                    // A state the window shows quietly, not an alert.
                    EXPECT_TRUE(s->isOffline());
                    EXPECT_TRUE(s->connectionProblem());
                    EXPECT_FALSE(s->errorMessage());
                    EXPECT_FALSE(s->lastSyncAt());
                    EXPECT_TRUE(s->session());
                    break;
                case signsOut:
                    EXPECT_FALSE(s->errorMessage());
                    EXPECT_EQ(s->sessionEndedReason(), AuthorizedCaller::sessionEndedMessage());
                    EXPECT_FALSE(s->session());
                    EXPECT_FALSE(s->lastSyncAt());
                    EXPECT_FALSE(await(h.vault().loadSession()));
                    break;
            }
            if (fault.outcome == succeeds && fault.name == std::string("401, good refresh")) {
                ASSERT_TRUE(s->session());
                EXPECT_NE(s->session()->accessToken, session.accessToken);
                EXPECT_EQ(s->session()->email, email);
                EXPECT_EQ(await(h.vault().loadSession()), s->session());
            }
            if (fault.outcome != succeeds) {
                // Nothing pending is lost: each change is on the service or still waits here.
                EXPECT_FALSE(h.preferences->date(cursorKey));
                int seen = 0;
                for (const OTPAccount& a : s->accounts()) {
                    if (a.id == xHere.id) {
                        ++seen;
                        EXPECT_EQ(a.label, xHere.label);
                        if (a.syncStatus != SyncStatus::pendingUpdate) {
                            EXPECT_EQ(label(onService(x.id)), xHere.label);
                        }
                    }
                    if (a.id == yHere.id && a.syncStatus != SyncStatus::pendingDelete) {
                        EXPECT_TRUE(onService(y.id)->deletedAt);
                    }
                    if (a.id == z.id) {
                        ++seen;
                        if (a.syncStatus == SyncStatus::synced) {
                            EXPECT_TRUE(onService(*a.remoteID));
                        }
                    }
                }
                EXPECT_EQ(seen, 2);
            }

            // The next clean run converges; a signed-out user signs in again first.
            h.service.server().clearScripted();
            if (fault.outcome == signsOut) {
                EXPECT_TRUE(await(s->authenticate(email, QStringLiteral("password1"), false)));
            } else {
                await(s->sync());
            }
            EXPECT_FALSE(s->isSyncing());
            test::expectInStep(s->accounts(), h.service, email);
            EXPECT_EQ(label(onService(x.id)), xHere.label);
            EXPECT_TRUE(onService(y.id)->deletedAt);
            EXPECT_EQ(s->accounts().size(), 2u);
            EXPECT_EQ(h.vaultOnDisk(), test::asStored(s->accounts()));
        }
    }
}

// Two computers of one user, each with its own clock; the service keeps its own time.
struct TwoComputers {
    explicit TwoComputers(std::chrono::seconds hereAhead) : there(here.service) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        service->setSleepsEndAtOnce(true);
        here.service.setClock([clock = service] { return clock->now(); });
        for (test::StoreHarness* computer : {&here, &there}) {
            computer->clock = std::make_shared<test::ManualClock>(now);
            computer->clock->setSleepsEndAtOnce(true);
            computer->storeSession();
        }
        here.clock->advance(hereAhead);
    }
    // Both start on the service's vault, `first` uploading its own accounts.
    void start(std::vector<OTPAccount> first) {
        here.storeVault(std::move(first));
        hereStore = here.makeStore();
        await(hereStore->bootstrap());
        thereStore = there.makeStore();
        await(thereStore->bootstrap());
    }
    // Time passes everywhere alike.
    void wait(std::chrono::seconds span) {
        for (const auto& clock : {service, here.clock, there.clock}) clock->advance(span);
    }
    static OTPAccount find(const AppStore& store, const QUuid& id) {
        for (const OTPAccount& a : store.accounts()) {
            if (a.id == id) return a;
        }
        return OTPAccount();
    }

    std::shared_ptr<test::ManualClock> service =
        std::make_shared<test::ManualClock>(QDateTime::currentDateTimeUtc());
    test::StoreHarness here;
    test::StoreHarness there;
    std::unique_ptr<AppStore> hereStore;
    std::unique_ptr<AppStore> thereStore;
};

// The site reset its two-factor login: the other computer stored the new secret. This one renamed
// the account before it heard of that. The rename, based on the old version, must not put the
// old secret back (the user would be locked out of the site): the service refuses it and the
// pull holds it as a conflict for the user to settle. The same with this computer's clock two
// minutes ahead of the service's.
TEST_F(SyncEngineTest, AStaleEditIsHeldAsAConflictInsteadOfUndoingAnotherComputersChange) {
    const QString newSecret = QStringLiteral("GEZDGNBVGY3TQOJQ");
    for (const std::chrono::seconds ahead : {0s, 120s}) {
        SCOPED_TRACE(ahead.count());
        TwoComputers computers(ahead);
        const OTPAccount x = account(0);
        computers.start({x});

        computers.wait(5s);
        OTPAccount reset = TwoComputers::find(*computers.thereStore, x.id);
        reset.secretBase32 = newSecret;
        await(computers.thereStore->save(reset));

        computers.wait(5s);
        OTPAccount renamed = TwoComputers::find(*computers.hereStore, x.id);
        renamed.label = QStringLiteral("renamed here");
        await(computers.hereStore->save(renamed));

        const OTPAccount held = TwoComputers::find(*computers.hereStore, x.id);
        EXPECT_EQ(held.syncStatus, SyncStatus::conflict);
        EXPECT_EQ(held.label, QStringLiteral("renamed here"));
        ASSERT_TRUE(held.conflictRemote);
        EXPECT_EQ(held.conflictRemote->payload.secretBase32, newSecret);
        const auto onService = computers.here.service.item(email, *held.remoteID);
        ASSERT_TRUE(onService && onService->payload);
        EXPECT_EQ(onService->payload->value(QStringLiteral("secretBase32")).toString(), newSecret);
        EXPECT_FALSE(computers.hereStore->errorMessage());

        // Taking the other computer's version: both agree, the new secret everywhere.
        await(computers.hereStore->acceptRemoteVersion(held));
        await(computers.hereStore->sync());
        await(computers.thereStore->sync());
        for (AppStore* computer : {computers.hereStore.get(), computers.thereStore.get()}) {
            test::expectInStep(computer->accounts(), computers.here.service, email);
            EXPECT_EQ(TwoComputers::find(*computer, x.id).secretBase32, newSecret);
        }
    }
}

// A deletion based on an older version meets the other computer's newer change: the change wins
// and the account comes back here with it, rather than being deleted unseen.
TEST_F(SyncEngineTest, ADeletionBasedOnAnOlderVersionGivesWayToTheNewerChange) {
    TwoComputers computers(0s);
    const OTPAccount x = account(0);
    computers.start({x});
    computers.wait(5s);
    OTPAccount reset = TwoComputers::find(*computers.thereStore, x.id);
    reset.secretBase32 = QStringLiteral("GEZDGNBVGY3TQOJQ");
    await(computers.thereStore->save(reset));
    computers.wait(5s);

    await(computers.hereStore->remove(x));

    const OTPAccount back = TwoComputers::find(*computers.hereStore, x.id);
    EXPECT_EQ(back.syncStatus, SyncStatus::synced);
    EXPECT_FALSE(back.deletedAt);
    EXPECT_EQ(back.secretBase32, reset.secretBase32);
    test::expectInStep(computers.hereStore->accounts(), computers.here.service, email);
    EXPECT_FALSE(computers.hereStore->errorMessage());
}

// An update that reached the service but whose answer was lost is tried again, based on the
// version it has just replaced: refused, it must not come back as a conflict with itself.
TEST_F(SyncEngineTest, AnUpdateWhoseAnswerWasLostIsNoConflictWithItself) {
    KESTROVA_FAKE_SERVICE_ONLY("lost answers");
    start({account(0)});
    OTPAccount renamed = store->accounts()[0];
    renamed.label = QStringLiteral("renamed");
    const QString path =
        QStringLiteral("vault/items/") + renamed.remoteID->toString(QUuid::WithoutBraces).toLower();
    harness.service.loseAnswers("PATCH", path);
    harness.clock->advance(1s);

    await(store->save(renamed));

    EXPECT_EQ(store->accounts()[0].syncStatus, SyncStatus::synced);
    EXPECT_EQ(store->accounts()[0].label, QStringLiteral("renamed"));
    expectInStep();
    EXPECT_FALSE(store->errorMessage());
}

TEST_F(SyncEngineTest, RetriesWaitThenTheSecondAndThirdTryFollow) {
    KESTROVA_FAKE_SERVICE_ONLY("scripted faults");
    harness.service.server().enqueue("GET", QStringLiteral("vault/items"),
                                     ScriptedAnswer::message(503, QStringLiteral("a")));
    harness.service.server().enqueue("GET", QStringLiteral("vault/items"),
                                     ScriptedAnswer::breakOff());
    start();
    EXPECT_FALSE(store->errorMessage());
    EXPECT_TRUE(store->lastSyncAt());
    EXPECT_EQ(harness.clock->sleeps(), (std::vector<std::chrono::milliseconds>{350ms, 700ms}));
    EXPECT_EQ(harness.service.server().requests("GET", QStringLiteral("vault/items")).size(), 3u);
}

// Calls that meet 401 together spend the refresh token once: the ones that come while the
// refresh is in flight, or after it, take its tokens.
TEST_F(SyncEngineTest, CallsThatMeet401TogetherRefreshOnce) {
    start({account(0), account(1)});
    harness.service.expireAccessTokens();
    harness.service.forgetClientRequests();

    auto run = store->sync();
    auto order = store->syncOrder();
    auto profile = store->refreshAccountProfile();
    await(std::move(run));
    await(std::move(order));
    await(std::move(profile));

    EXPECT_EQ(harness.service.clientRequests("POST", QStringLiteral("auth/refresh")).size(), 1u);
    ASSERT_TRUE(store->session());
    EXPECT_FALSE(store->errorMessage());

    EXPECT_EQ(await(harness.vault().loadSession()), store->session());
    // The renewed tokens work.
    harness.service.forgetClientRequests();
    await(store->sync());
    EXPECT_TRUE(harness.service.clientRequests("POST", QStringLiteral("auth/refresh")).empty());
    expectInStep();
}

TEST_F(SyncEngineTest, AMoveUploadsTheOrderWithOneFreshRetryOnAClash) {
    const QString clash = QStringLiteral("Порядок изменён на другом устройстве.");
    for (int clashes : {0, 1, 2}) {
        SCOPED_TRACE(clashes);
        // The client reads the order just before it puts it: a clash in between is scripted.
        if (clashes > 0 && test::FakeSyncService::processMode()) continue;
        test::StoreHarness h;
        h.clock->setSleepsEndAtOnce(true);
        h.storeSession();
        h.storeVault({account(0), account(1), account(2)});
        auto s = h.makeStore();
        await(s->bootstrap());
        for (int i = 0; i < clashes; ++i) {
            h.service.server().enqueue("PUT", QStringLiteral("vault/order"),
                                       ScriptedAnswer::message(409, clash));
        }

        await(s->move({2}, 0));

        std::vector<QUuid> shown;
        for (const OTPAccount& a : s->visibleAccounts()) shown.push_back(*a.remoteID);
        if (clashes < 2) {
            EXPECT_FALSE(s->errorMessage());
            EXPECT_EQ(shown, h.service.order(email).itemIds);
        } else {
            EXPECT_EQ(s->errorMessage(), clash);
            EXPECT_NE(shown, h.service.order(email).itemIds);  // kept here as arranged
        }
        EXPECT_EQ(h.service.clientRequests("PUT", QStringLiteral("vault/order")).size(),
                  static_cast<std::size_t>(std::min(clashes + 1, 2)));
    }
}

// Two computers of one user edit the same two accounts; the second one's edits land while its
// own run is pulling, so both are held as conflicts there. It keeps its version of one and takes
// the other computer's of the other; after a run on each, both hold what the service holds.
TEST_F(SyncEngineTest, TwoComputersConvergeAfterTheUserSettlesTheirConflicts) {
    KESTROVA_FAKE_SERVICE_ONLY("an answer held back while the other computer edits");
    start({account(0), account(1)});
    test::StoreHarness otherHarness(harness.service);
    otherHarness.clock = harness.clock;
    otherHarness.storeSession();
    auto other = otherHarness.makeStore();
    await(other->bootstrap());
    test::expectInStep(other->accounts(), harness.service, email);

    const auto find = [](AppStore& s, const QUuid& id) {
        for (const OTPAccount& a : s.accounts()) {
            if (a.id == id) return a;
        }
        return OTPAccount();
    };
    const auto edit = [&](AppStore& s, const QUuid& id, const QString& label) {
        OTPAccount changed = find(s, id);
        changed.label = label;
        return s.save(changed);
    };
    const QUuid x = account(0).id, y = account(1).id;

    harness.clock->advance(1s);
    await(edit(*store, x, QStringLiteral("x here")));
    await(edit(*store, y, QStringLiteral("y here")));

    harness.clock->advance(1s);
    harness.service.server().enqueue("GET", QStringLiteral("vault/items"),
                                     ScriptedAnswer::passThrough().after(300ms));
    harness.service.server().clearRequests();
    auto run = other->sync();
    runUntil([&] {
        return !harness.service.server().requests("GET", QStringLiteral("vault/items")).empty();
    });
    auto editX = edit(*other, x, QStringLiteral("x there"));
    auto editY = edit(*other, y, QStringLiteral("y there"));
    await(std::move(editX));
    await(std::move(editY));
    await(std::move(run));

    ASSERT_EQ(find(*other, x).syncStatus, SyncStatus::conflict);
    ASSERT_EQ(find(*other, y).syncStatus, SyncStatus::conflict);
    EXPECT_EQ(find(*other, x).label, QStringLiteral("x there"));
    EXPECT_EQ(find(*other, x).conflictRemote->payload.label, QStringLiteral("x here"));

    await(other->keepLocalVersion(find(*other, x)));
    await(other->acceptRemoteVersion(find(*other, y)));
    await(other->sync());
    await(store->sync());

    test::expectInStep(store->accounts(), harness.service, email);
    test::expectInStep(other->accounts(), harness.service, email);
    EXPECT_EQ(find(*store, x).label, QStringLiteral("x there"));
    EXPECT_EQ(find(*store, y).label, QStringLiteral("y here"));
    EXPECT_EQ(find(*other, y).label, QStringLiteral("y here"));
}

}  // namespace
}  // namespace kestrova
