/*
 * Tests sign-in, registration, email codes, sign-out, account deletion, password change, profile
 * refresh and setup guides against a service the harness runs either as a scriptable fake or as a
 * real service driver. The fixture adds a user, optionally stores a session, seeds a two-account
 * vault and bootstraps the store. Each case then awaits store calls and checks the session,
 * profile, local vault on disk, stored session and the service's items. Cases that queue scripted
 * answers run only on the fake, skipped through KESTROVA_FAKE_SERVICE_ONLY or recorded().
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
// The cursor key carries the user's address, so clearing it on sign-out concerns only this user's
// cursor.
const QString cursorKey = QStringLiteral("kestrova.sync.cursor.me@example.org");

class CloudAccountTest : public ::testing::Test {
protected:
    // Any wait the store makes through the harness clock ends at once, so scripted failures do not
    // slow the tests.
    CloudAccountTest() { harness.clock->setSleepsEndAtOnce(true); }

    // A started store on a vault of two accounts, signed in or not.
    void start(bool signedIn) {
        harness.service.addUser(email, password);
        if (signedIn) harness.storeSession();
        harness.storeVault(test::sampleAccounts(2));
        store = harness.makeStore();
        await(store->bootstrap());
    }
    // Counts only requests whose path begins with vault/, so sign-in and profile calls are left
    // out.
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

TEST_F(CloudAccountTest, APasswordSignInTakesTheProfilesAddressAndSynchronisesInFull) {
    start(false);
    // An item present only on the service: three accounts afterwards prove the pull brought it in
    // beside the two local ones.
    harness.service.addItem(
        email, test::FakeSyncService::payload(QStringLiteral("Remote"), QStringLiteral("r")));
    // A cursor past everything: left in place, the first pull would bring nothing.
    harness.preferences->setDate(cursorKey,
                                 QDateTime::fromSecsSinceEpoch(4000000000, QTimeZone::utc()));

    // The address is typed in mixed case; the session and profile must carry the lower-case form.
    EXPECT_TRUE(await(store->authenticate(QStringLiteral("Me@Example.ORG"), password, false)));

    ASSERT_TRUE(store->session());
    EXPECT_EQ(store->session()->email, email);
    EXPECT_EQ(store->accountProfile(), (AccountProfile{email, true}));
    // The session on disk must equal the published one, so the next start signs in the same way.
    EXPECT_EQ(await(harness.vault().loadSession()), store->session());
    EXPECT_EQ(store->accounts().size(), 3u);
    test::expectInStep(store->accounts(), harness.service, email);
    EXPECT_FALSE(store->errorMessage());
}

TEST_F(CloudAccountTest, ARegistrationSynchronisesOnlyOnceTheAddressIsConfirmed) {
    start(false);
    const QString newcomer = QStringLiteral("new@example.org");

    // true asks for a registration; until the address is confirmed the local accounts stay
    // pendingCreate and no vault request is sent.
    EXPECT_TRUE(await(store->authenticate(newcomer, password, true)));
    ASSERT_TRUE(store->session());
    EXPECT_TRUE(store->accountProfile());
    for (const OTPAccount& a : store->accounts()) {
        EXPECT_EQ(a.syncStatus, SyncStatus::pendingCreate);
    }
    EXPECT_EQ(vaultRequests(), 0u);

    // A wrong code fails with its message and still sends nothing to the vault.
    EXPECT_FALSE(await(store->confirmEmail(QStringLiteral("000000"))));
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Неверный или устаревший код."));
    EXPECT_EQ(vaultRequests(), 0u);

    EXPECT_TRUE(await(store->confirmEmail(*harness.service.lastEmailCode(newcomer))));
    // On the real service the driver is given the newcomer's password before the items are read
    // back.
    if (auto* real = harness.service.real()) real->rememberPassword(newcomer, password);
    test::expectInStep(store->accounts(), harness.service, newcomer);
    EXPECT_EQ(harness.service.items(newcomer).size(), 2u);
}

TEST_F(CloudAccountTest, AFailedSignInPublishesAndStoresNothing) {
    struct Case {
        const char* name;
        QString password;
        std::optional<ScriptedAnswer> profileAnswer;
        QString message;
    };
    // Two failures: the service refuses the password, or it accepts it and the profile request
    // then fails; in both nothing is published and no session reaches the disk.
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
        // Queued before authenticate, so the profile request after the password is accepted gets
        // the 500 answer.
        if (c.profileAnswer)
            h.service.server().enqueue("GET", QStringLiteral("auth/account"), *c.profileAnswer);

        EXPECT_FALSE(await(s->authenticate(email, c.password, false)));
        EXPECT_EQ(s->errorMessage(), c.message);
        EXPECT_FALSE(s->session());
        EXPECT_FALSE(s->accountProfile());
        // Reading the vault directly shows no session was stored, not only that none is published.
        EXPECT_FALSE(await(h.vault().loadSession()));
    }
}

TEST_F(CloudAccountTest, AnEmailCodeSignsIn) {
    start(false);
    EXPECT_TRUE(await(store->requestEmailLoginCode(email)));
    // A wrong code is refused; the last code sent to the address then signs in and the vault is
    // synchronised.
    EXPECT_FALSE(await(store->confirmEmailLoginCode(email, QStringLiteral("1"))));
    EXPECT_TRUE(await(store->confirmEmailLoginCode(email, *harness.service.lastEmailCode(email))));
    ASSERT_TRUE(store->session());
    test::expectInStep(store->accounts(), harness.service, email);
}

TEST_F(CloudAccountTest, OperationsThatNeedASessionDoNothingWithoutOne) {
    start(false);
    // Requests made during bootstrap are forgotten, so the empty check below counts only these
    // calls.
    harness.service.forgetClientRequests();
    // Without a session, confirmation, resend, password change, deletion and profile refresh must
    // fail or return without any request and without a message.
    EXPECT_FALSE(await(store->confirmEmail(QStringLiteral("123456"))));
    await(store->resendVerification());
    EXPECT_FALSE(await(store->changePassword(password, QStringLiteral("new"))));
    EXPECT_FALSE(await(store->deleteAccount(password)));
    await(store->refreshAccountProfile());
    EXPECT_TRUE(harness.service.clientRequests().empty());
    EXPECT_FALSE(store->errorMessage());
}

TEST_F(CloudAccountTest, SigningOutEmptiesTheVaultOnceEveryCodeIsOnTheService) {
    start(true);
    // Even with the logout request refused, the store must sign out locally, since every code is
    // already on the service.
    if (recorded()) {  // the refused logout is the fake's; the real service's one succeeds
        server().enqueue("POST", QStringLiteral("auth/logout"),
                         ScriptedAnswer::message(500, QStringLiteral("x")));
    }

    await(store->logout());

    EXPECT_FALSE(store->session());
    EXPECT_FALSE(store->accountProfile());
    EXPECT_FALSE(store->lastSyncAt());
    // Locally everything goes: accounts, the vault file, the stored session and the sync cursor.
    EXPECT_TRUE(store->accounts().empty());
    EXPECT_TRUE(harness.vaultOnDisk().empty());
    EXPECT_FALSE(await(harness.vault().loadSession()));
    EXPECT_FALSE(harness.preferences->contains(cursorKey));
    EXPECT_EQ(harness.service.items(email).size(), 2u);  // the codes live on there
    EXPECT_FALSE(store->errorMessage());
}

TEST_F(CloudAccountTest, SigningOutRefusesWhileACodeIsNotOnTheService) {
    KESTROVA_FAKE_SERVICE_ONLY("scripted faults");
    harness.service.addUser(email, password);
    harness.storeSession();
    harness.storeVault(test::sampleAccounts(2));
    // The service cannot be reached for the uploads, at start and at the sign-out.
    for (int i = 0; i < 6; ++i) {
        // Six breaks cover the upload attempts of the start and of the first sign-out; once they
        // are spent, uploads go through.
        server().enqueue("POST", QStringLiteral("vault/items"), ScriptedAnswer::breakOff());
    }
    store = harness.makeStore();
    await(store->bootstrap());

    // The sign-out must refuse with its message, keep session, accounts, vault file and stored
    // session, and not even send the logout request.
    await(store->logout());

    EXPECT_EQ(store->errorMessage(),
              QStringLiteral("Не удалось выйти: некоторые коды ещё не сохранены на сервере. "
                             "Проверьте подключение и повторите попытку."));
    EXPECT_TRUE(store->session());
    EXPECT_EQ(store->accounts().size(), 2u);
    EXPECT_EQ(harness.vaultOnDisk().size(), 2u);
    EXPECT_TRUE(await(harness.vault().loadSession()));
    EXPECT_TRUE(server().requests("POST", QStringLiteral("auth/logout")).empty());

    // Once the codes are up, the same command signs out.
    store->setErrorMessage(std::nullopt);
    // With the queued breaks spent, this sign-out uploads the codes and then completes, leaving
    // both items on the service.
    await(store->logout());
    EXPECT_FALSE(store->session());
    EXPECT_TRUE(harness.vaultOnDisk().empty());
    EXPECT_EQ(harness.service.items(email).size(), 2u);
}

TEST_F(CloudAccountTest, DeletingTheAccountSignsOutAndKeepsTheLastProfile) {
    start(true);
    // The profile is fetched first, so the test can show it survives the deletion.
    await(store->refreshAccountProfile());
    ASSERT_TRUE(store->accountProfile());

    EXPECT_FALSE(await(store->deleteAccount(QStringLiteral("wrong"))));
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Неверный пароль."));
    EXPECT_TRUE(store->session());

    // A successful deletion signs out and empties the local vault but keeps the last profile, and
    // the service no longer has the user.
    EXPECT_TRUE(await(store->deleteAccount(password)));
    EXPECT_FALSE(store->session());
    EXPECT_TRUE(store->accountProfile());
    EXPECT_TRUE(store->accounts().empty());
    EXPECT_TRUE(harness.vaultOnDisk().empty());
    EXPECT_FALSE(await(harness.vault().loadSession()));
    EXPECT_FALSE(harness.service.hasUser(email));
}

TEST_F(CloudAccountTest, ChangingThePasswordSignsOut) {
    start(true);
    // Long enough for the real service's rule too.
    const QString next = QStringLiteral("next-password-1");
    // A wrong current password gives its message and keeps the session; the message is then
    // cleared so the success check starts clean.
    EXPECT_FALSE(await(store->changePassword(QStringLiteral("wrong"), next)));
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Неверный текущий пароль."));
    EXPECT_TRUE(store->session());
    store->setErrorMessage(std::nullopt);

    // A successful change signs out and empties the local accounts, while the service keeps the
    // new password and both items.
    EXPECT_TRUE(await(store->changePassword(password, next)));
    EXPECT_FALSE(store->session());
    EXPECT_TRUE(store->accounts().empty());
    EXPECT_FALSE(store->errorMessage());
    // The real service's side: the new password signs in, the vault stayed.
    if (auto* real = harness.service.real()) real->rememberPassword(email, next);
    EXPECT_EQ(harness.service.password(email), next);
    EXPECT_EQ(harness.service.items(email).size(), 2u);
}

TEST_F(CloudAccountTest, AProfileRefreshShowsOnlyAMissingNetwork) {
    KESTROVA_FAKE_SERVICE_ONLY("scripted faults");
    start(true);
    // Three 500 answers: the refresh ends with no message, not offline and no profile, so a server
    // error stays hidden.
    for (int i = 0; i < 3; ++i) {
        server().enqueue("GET", QStringLiteral("auth/account"),
                         ScriptedAnswer::message(500, QStringLiteral("x")));
    }
    await(store->refreshAccountProfile());
    EXPECT_FALSE(store->errorMessage());
    EXPECT_FALSE(store->isOffline());
    EXPECT_FALSE(store->accountProfile());

    // Three broken connections instead: now the store reports offline and sets a message.
    for (int i = 0; i < 3; ++i) {
        server().enqueue("GET", QStringLiteral("auth/account"), ScriptedAnswer::breakOff());
    }
    await(store->refreshAccountProfile());
    EXPECT_TRUE(store->isOffline());
    EXPECT_TRUE(store->errorMessage());

    // Nothing queued is left, so this refresh reaches the service and publishes the profile.
    await(store->refreshAccountProfile());
    EXPECT_EQ(store->accountProfile(), (AccountProfile{email, true}));
}

TEST_F(CloudAccountTest, TheGuidesComeFromTheServiceOrNotAtAll) {
    KESTROVA_FAKE_SERVICE_ONLY("a scripted fault");
    start(false);
    // The fake serves two guides; a 503 answer must give an empty list and publish the service's
    // own message.
    EXPECT_EQ(await(store->setupGuides()).size(), 2u);
    server().enqueue("GET", QStringLiteral("guides"),
                     ScriptedAnswer::message(503, QStringLiteral("Справочник недоступен.")));
    EXPECT_TRUE(await(store->setupGuides()).empty());
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Справочник недоступен."));
}

}  // namespace
}  // namespace kestrova
