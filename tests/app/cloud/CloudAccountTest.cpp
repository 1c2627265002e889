/*
 * Tests drive an AppStore built by a StoreHarness against a sync service that is either a fake
 * with a recording server or the real service, covering password and email-code sign-in,
 * registration, sign-out, account deletion, password changes, sessions ended elsewhere, profile
 * refresh and setup guides. Each test adds a user to the service, may store a session and a vault,
 * then makes and bootstraps the store, and awaits every asynchronous store call before checking
 * the store, the vault on disk, the preferences and the service. Faults can be enqueued only on
 * the fake's server, so tests that script them either skip via KESTROVA_FAKE_SERVICE_ONLY or check
 * recorded() first.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "app/AppStoreHarness.h"
#include "app/sync/SyncExpectations.h"
#include "support/RealServiceDriver.h"
#include "support/SampleAccounts.h"
#include "support/ServiceMode.h"

namespace kestrova {
namespace {

using test::await;
using test::ScriptedAnswer;

const QString email = QStringLiteral("me@example.org");
const QString password = QStringLiteral("password1");
// Preference key of this user's sync cursor; sign-out must remove it, and one test plants a
// far-future value in it to show that sign-in ignores it.
const QString cursorKey = QStringLiteral("kestrova.sync.cursor.me@example.org");

class CloudAccountTest : public ::testing::Test {
protected:
    // Sleeps on the shared clock end at once, so any waiting the store does between attempts costs
    // no real time in these tests.
    CloudAccountTest() { harness.clock->setSleepsEndAtOnce(true); }

    // A started store on a vault of two accounts, signed in or not.
    void start(bool signedIn) {
        harness.service.addUser(email, password);
        if (signedIn) harness.storeSession();
        harness.storeVault(test::sampleAccounts(2));
        store = harness.makeStore();
        await(store->bootstrap());
    }
    // Counts requests whose path starts with "vault/", which tells whether any synchronisation
    // traffic has gone out.
    std::size_t vaultRequests() const {
        std::size_t count = 0;
        for (const auto& request : harness.service.clientRequests()) {
            if (request.path.startsWith(QLatin1String("vault/"))) ++count;
        }
        return count;
    }
    test::RecordingServer& server() { return harness.service.server(); }
    // Whether faults can be scripted: only on the fake.
    bool recorded() { return harness.service.real() == nullptr; }

    test::StoreHarness harness;
    std::unique_ptr<AppStore> store;
};

// Two local accounts plus one remote item give the three accounts expected after a full
// synchronisation.
TEST_F(CloudAccountTest, APasswordSignInTakesTheProfilesAddressAndSynchronisesInFull) {
    start(false);
    harness.service.addItem(
        email, test::FakeSyncService::payload(QStringLiteral("Remote"), QStringLiteral("r")));
    // A cursor past everything: left in place, the first pull would bring nothing.
    harness.preferences->setDate(cursorKey,
                                 QDateTime::fromSecsSinceEpoch(4000000000, QTimeZone::utc()));

    // The mixed-case address still signs in, and the session and profile carry the lowercase
    // address; three accounts despite the far-future cursor show that this sign-in did not pull
    // from that cursor.
    EXPECT_TRUE(await(store->authenticate(QStringLiteral("Me@Example.ORG"), password, false)));

    ASSERT_TRUE(store->session());
    EXPECT_EQ(store->session()->email, email);
    EXPECT_EQ(store->accountProfile(), (AccountProfile{email, true}));
    EXPECT_EQ(await(harness.vault().loadSession()), store->session());
    EXPECT_EQ(store->accounts().size(), 3u);
    test::expectInStep(store->accounts(), harness.service, email);
    EXPECT_FALSE(store->errorMessage());
}

// Passing true to authenticate registers a new user instead of signing one in.
TEST_F(CloudAccountTest, ARegistrationSynchronisesOnlyOnceTheAddressIsConfirmed) {
    start(false);
    const QString newcomer = QStringLiteral("new@example.org");

    EXPECT_TRUE(await(store->authenticate(newcomer, password, true)));
    ASSERT_TRUE(store->session());
    EXPECT_TRUE(store->accountProfile());
    for (const OTPAccount& a : store->accounts()) {
        EXPECT_EQ(a.syncStatus, SyncStatus::pendingCreate);
    }
    // Until confirmation every local account stays pendingCreate and nothing is sent to the vault.
    EXPECT_EQ(vaultRequests(), 0u);

    // A wrong code fails with a message and still sends no vault request.
    EXPECT_FALSE(await(store->confirmEmail(QStringLiteral("000000"))));
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Неверный или устаревший код."));
    EXPECT_EQ(vaultRequests(), 0u);

    EXPECT_TRUE(await(store->confirmEmail(*harness.service.lastEmailCode(newcomer))));
    // The real service needs the password remembered so the harness can read the newcomer's items
    // when checking.
    if (auto* real = harness.service.real()) real->rememberPassword(newcomer, password);
    test::expectInStep(store->accounts(), harness.service, newcomer);
    EXPECT_EQ(harness.service.items(newcomer).size(), 2u);
}

// Each case builds its own harness h, so no user, session or store state carries from one case
// into the next.
TEST_F(CloudAccountTest, AFailedSignInPublishesAndStoresNothing) {
    struct Case {
        const char* name;
        QString password;
        std::optional<ScriptedAnswer> profileAnswer;
        QString message;
    };
    // The second case has the right password, but the profile request answers 500; its server
    // message becomes the store's error message unchanged.
    const Case cases[] = {
        {"wrong password", QStringLiteral("nope"), std::nullopt,
         QStringLiteral("Неверный email или пароль.")},
        {"profile refused", password,
         ScriptedAnswer::message(500, QStringLiteral("Профиль недоступен.")),
         QStringLiteral("Профиль недоступен.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused profile is a scripted fault: the fake's.
        if (c.profileAnswer && !recorded()) continue;
        test::StoreHarness h;
        h.service.addUser(email, password);
        auto s = h.makeStore();
        await(s->bootstrap());
        if (c.profileAnswer)
            h.service.server().enqueue("GET", QStringLiteral("auth/account"), *c.profileAnswer);

        EXPECT_FALSE(await(s->authenticate(email, c.password, false)));
        EXPECT_EQ(s->errorMessage(), c.message);
        EXPECT_FALSE(s->session());
        EXPECT_FALSE(s->accountProfile());
        EXPECT_FALSE(await(h.vault().loadSession()));
    }
}

TEST_F(CloudAccountTest, AnEmailCodeSignsIn) {
    start(false);
    EXPECT_TRUE(await(store->requestEmailLoginCode(email)));
    EXPECT_FALSE(await(store->confirmEmailLoginCode(email, QStringLiteral("1"))));
    EXPECT_TRUE(await(store->confirmEmailLoginCode(email, *harness.service.lastEmailCode(email))));
    ASSERT_TRUE(store->session());
    test::expectInStep(store->accounts(), harness.service, email);
}

// Dropping the bootstrap's requests first lets the final check prove that none of these five calls
// reached the service and none set an error.
TEST_F(CloudAccountTest, OperationsThatNeedASessionDoNothingWithoutOne) {
    start(false);
    harness.service.forgetClientRequests();
    EXPECT_FALSE(await(store->confirmEmail(QStringLiteral("123456"))));
    await(store->resendVerification());
    EXPECT_FALSE(await(store->changePassword(password, QStringLiteral("new"))));
    EXPECT_FALSE(await(store->deleteAccount(password)));
    await(store->refreshAccountProfile());
    EXPECT_TRUE(harness.service.clientRequests().empty());
    EXPECT_FALSE(store->errorMessage());
}

// With both codes already on the service, sign-out clears the session, profile, last sync time,
// accounts, disk vault, stored session and cursor even when the service refuses the logout with
// 500.
TEST_F(CloudAccountTest, SigningOutEmptiesTheVaultOnceEveryCodeIsOnTheService) {
    start(true);
    if (recorded()) {  // the refused logout is the fake's; the real service's one succeeds
        server().enqueue("POST", QStringLiteral("auth/logout"),
                         ScriptedAnswer::message(500, QStringLiteral("x")));
    }

    await(store->logout());

    EXPECT_FALSE(store->session());
    EXPECT_FALSE(store->accountProfile());
    EXPECT_FALSE(store->lastSyncAt());
    EXPECT_TRUE(store->accounts().empty());
    EXPECT_TRUE(harness.vaultOnDisk().empty());
    EXPECT_FALSE(await(harness.vault().loadSession()));
    EXPECT_FALSE(harness.preferences->contains(cursorKey));
    EXPECT_EQ(harness.service.items(email).size(), 2u);  // the codes live on there
    EXPECT_FALSE(store->errorMessage());
}

// Starting with a stored session lets the store try its uploads during bootstrap.
TEST_F(CloudAccountTest, SigningOutRefusesWhileACodeIsNotOnTheService) {
    KESTROVA_FAKE_SERVICE_ONLY("scripted faults");
    harness.service.addUser(email, password);
    harness.storeSession();
    harness.storeVault(test::sampleAccounts(2));
    // The service cannot be reached for the uploads, at start and at the sign-out.
    for (int i = 0; i < 6; ++i) {
        server().enqueue("POST", QStringLiteral("vault/items"), ScriptedAnswer::breakOff());
    }
    store = harness.makeStore();
    await(store->bootstrap());

    await(store->logout());

    EXPECT_EQ(store->errorMessage(),
              QStringLiteral("Не удалось выйти: некоторые коды ещё не сохранены на сервере. "
                             "Проверьте подключение и повторите попытку."));
    EXPECT_TRUE(store->session());
    EXPECT_EQ(store->accounts().size(), 2u);
    EXPECT_EQ(harness.vaultOnDisk().size(), 2u);
    EXPECT_TRUE(await(harness.vault().loadSession()));
    // The refusal happens before any logout request is sent, and session, accounts and disk vault
    // all remain.
    EXPECT_TRUE(server().requests("POST", QStringLiteral("auth/logout")).empty());

    // Once the codes are up, the same command signs out.
    store->setErrorMessage(std::nullopt);
    await(store->logout());
    EXPECT_FALSE(store->session());
    EXPECT_TRUE(harness.vaultOnDisk().empty());
    EXPECT_EQ(harness.service.items(email).size(), 2u);
}

TEST_F(CloudAccountTest, DeletingTheAccountSignsOutAndKeepsTheLastProfile) {
    start(true);
    // A profile is fetched first so the test can show that deletion leaves it in place.
    await(store->refreshAccountProfile());
    ASSERT_TRUE(store->accountProfile());

    // A wrong password fails with a message and keeps the session.
    EXPECT_FALSE(await(store->deleteAccount(QStringLiteral("wrong"))));
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Неверный пароль."));
    EXPECT_TRUE(store->session());

    EXPECT_TRUE(await(store->deleteAccount(password)));
    EXPECT_FALSE(store->session());
    EXPECT_TRUE(store->accountProfile());
    EXPECT_TRUE(store->accounts().empty());
    EXPECT_TRUE(harness.vaultOnDisk().empty());
    EXPECT_FALSE(await(harness.vault().loadSession()));
    // Deletion removes the user from the service and empties the local vault and stored session.
    EXPECT_FALSE(harness.service.hasUser(email));
}

// The change ends every session of the account; this computer signs in again at once with the
// password it has just set, so its codes never leave and the next change goes up as usual.
TEST_F(CloudAccountTest, ChangingThePasswordSignsInAgainAndKeepsTheCodes) {
    start(true);
    const AuthSession before = *store->session();
    // Long enough for the real service's rule too.
    const QString next = QStringLiteral("next-password-1");
    EXPECT_FALSE(await(store->changePassword(QStringLiteral("wrong"), next)));
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Неверный текущий пароль."));
    EXPECT_TRUE(store->session());
    store->setErrorMessage(std::nullopt);

    EXPECT_TRUE(await(store->changePassword(password, next)));
    if (auto* real = harness.service.real()) real->rememberPassword(email, next);
    EXPECT_FALSE(store->errorMessage());
    ASSERT_TRUE(store->session());
    // A new refresh token shows the store signed in again after the change, and the new session is
    // the one saved in the vault.
    EXPECT_NE(store->session()->refreshToken, before.refreshToken);
    EXPECT_EQ(store->session()->email, email);
    EXPECT_EQ(await(harness.vault().loadSession()), store->session());
    EXPECT_EQ(store->accounts().size(), 2u);
    EXPECT_EQ(harness.vaultOnDisk().size(), 2u);
    EXPECT_FALSE(store->sessionEndedReason());
    EXPECT_EQ(harness.service.password(email), next);

    // Saving a renamed account afterwards shows uploads still work under the new session.
    OTPAccount renamed = store->accounts()[0];
    renamed.label = QStringLiteral("after the change");
    await(store->save(renamed));
    test::expectInStep(store->accounts(), harness.service, email);
    EXPECT_FALSE(store->errorMessage());
}

// When the new sign-in fails, this computer is signed out and says why; its codes stay.
TEST_F(CloudAccountTest, APasswordChangeWhoseNewSignInFailsKeepsTheCodesAndSaysWhy) {
    KESTROVA_FAKE_SERVICE_ONLY("a scripted fault");
    start(true);
    // Three broken-off login answers make the automatic sign-in after the change fail.
    for (int i = 0; i < 3; ++i) {
        server().enqueue("POST", QStringLiteral("auth/login"), ScriptedAnswer::breakOff());
    }

    // The change itself succeeded, so changePassword reports true even though the following
    // sign-in fails.
    EXPECT_TRUE(await(store->changePassword(password, QStringLiteral("next-password-1"))));

    EXPECT_FALSE(store->session());
    EXPECT_FALSE(await(harness.vault().loadSession()));
    // The store ends up signed out, with passwordChangedMessage as its reason, while both accounts
    // stay in memory and on disk.
    EXPECT_EQ(store->sessionEndedReason(), CloudAccount::passwordChangedMessage());
    EXPECT_EQ(store->accounts().size(), 2u);
    EXPECT_EQ(harness.vaultOnDisk().size(), 2u);
}

// Another computer changed the password: this one's session was ended on the service. Its next
// run signs it out without an alert, keeps the codes, and the window can say why.
TEST_F(CloudAccountTest, ASessionEndedElsewhereSignsOutQuietlyWithItsReason) {
    start(true);
    // The second harness shares this test's service and clock, acting as another computer signed
    // in as the same user.
    test::StoreHarness otherComputer(harness.service);
    otherComputer.clock = harness.clock;
    otherComputer.storeSession();
    auto other = otherComputer.makeStore();
    await(other->bootstrap());
    EXPECT_TRUE(await(other->changePassword(password, QStringLiteral("next-password-1"))));
    if (auto* real = harness.service.real()) {
        real->rememberPassword(email, QStringLiteral("next-password-1"));
    }

    // The sync finds this computer's session ended, signs out without setting an error message,
    // and keeps the codes.
    await(store->sync());

    EXPECT_FALSE(store->session());
    EXPECT_FALSE(store->errorMessage());
    EXPECT_EQ(store->sessionEndedReason(), AuthorizedCaller::sessionEndedMessage());
    EXPECT_EQ(store->accounts().size(), 2u);
    EXPECT_EQ(harness.vaultOnDisk().size(), 2u);

    // The reason lasts until the next sign-in.
    EXPECT_TRUE(await(store->authenticate(email, QStringLiteral("next-password-1"), false)));
    EXPECT_FALSE(store->sessionEndedReason());
    test::expectInStep(store->accounts(), harness.service, email);
}

// Someone may have registered the address before its owner: until the address is confirmed the
// service keeps the vault closed. A password sign-in then asks for the code (a fresh one is sent)
// instead of showing an error, and synchronises once it is confirmed.
TEST_F(CloudAccountTest, APasswordSignInOfAnUnconfirmedAddressAsksForTheCode) {
    // The false argument adds the user with an unconfirmed address.
    harness.service.addUser(email, password, false);
    harness.storeVault(test::sampleAccounts(2));
    store = harness.makeStore();
    await(store->bootstrap());
    // The code known before sign-in lets the test show that the sign-in has sent a new one.
    const std::optional<QString> codeBefore = harness.service.lastEmailCode(email);

    EXPECT_TRUE(await(store->authenticate(email, password, false)));

    EXPECT_TRUE(store->session());
    EXPECT_TRUE(store->needsEmailVerification());
    EXPECT_FALSE(store->errorMessage());
    // Signed in but waiting for confirmation is neither offline nor synchronised.
    EXPECT_FALSE(store->isOffline());
    EXPECT_FALSE(store->lastSyncAt());
    const std::optional<QString> code = harness.service.lastEmailCode(email);
    ASSERT_TRUE(code);
    EXPECT_NE(code, codeBefore);

    EXPECT_TRUE(await(store->confirmEmail(*code)));
    EXPECT_FALSE(store->needsEmailVerification());
    EXPECT_FALSE(store->errorMessage());
    test::expectInStep(store->accounts(), harness.service, email);
    EXPECT_EQ(harness.service.items(email).size(), 2u);
}

// The service never had the vault of an address never confirmed: signing out (a mistyped
// address, say) leaves the codes here instead of refusing or emptying the vault.
TEST_F(CloudAccountTest, SigningOutOfAnUnconfirmedAddressKeepsTheCodesHere) {
    harness.service.addUser(email, password, false);
    harness.storeVault(test::sampleAccounts(2));
    store = harness.makeStore();
    await(store->bootstrap());
    ASSERT_TRUE(await(store->authenticate(email, password, false)));
    ASSERT_TRUE(store->needsEmailVerification());

    await(store->logout());

    EXPECT_FALSE(store->session());
    EXPECT_FALSE(store->needsEmailVerification());
    EXPECT_FALSE(store->errorMessage());
    EXPECT_FALSE(await(harness.vault().loadSession()));
    EXPECT_EQ(store->accounts().size(), 2u);
    EXPECT_EQ(harness.vaultOnDisk().size(), 2u);
}

// Three 500 answers to the profile request leave no profile, no error and no offline state.
TEST_F(CloudAccountTest, AProfileRefreshShowsOnlyAMissingNetworkAndQuietly) {
    KESTROVA_FAKE_SERVICE_ONLY("scripted faults");
    start(true);
    for (int i = 0; i < 3; ++i) {
        server().enqueue("GET", QStringLiteral("auth/account"),
                         ScriptedAnswer::message(500, QStringLiteral("x")));
    }
    await(store->refreshAccountProfile());
    EXPECT_FALSE(store->errorMessage());
    EXPECT_FALSE(store->isOffline());
    EXPECT_FALSE(store->accountProfile());

    // Offline is a state the window shows quietly, not an alert.
    for (int i = 0; i < 3; ++i) {
        server().enqueue("GET", QStringLiteral("auth/account"), ScriptedAnswer::breakOff());
    }
    await(store->refreshAccountProfile());
    EXPECT_TRUE(store->isOffline());
    EXPECT_TRUE(store->connectionProblem());
    EXPECT_FALSE(store->errorMessage());

    // With the scripted queue drained, the next refresh gets the fake's normal answer and the
    // profile appears.
    await(store->refreshAccountProfile());
    EXPECT_EQ(store->accountProfile(), (AccountProfile{email, true}));
}

TEST_F(CloudAccountTest, TheGuidesComeFromTheServiceOrNotAtAll) {
    KESTROVA_FAKE_SERVICE_ONLY("a scripted fault");
    start(false);
    // The fake serves two guides; a 503 answer gives an empty list and passes its message on as
    // the error.
    EXPECT_EQ(await(store->setupGuides()).size(), 2u);
    server().enqueue("GET", QStringLiteral("guides"),
                     ScriptedAnswer::message(503, QStringLiteral("Справочник недоступен.")));
    EXPECT_TRUE(await(store->setupGuides()).empty());
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Справочник недоступен."));
}

}  // namespace
}  // namespace kestrova
