/*
 * Drives each APIClient endpoint against a FakeSyncService and checks answers, errors and, where
 * the fake records them, the exact requests sent. The service may stand in front of a real one
 * (real() non-null), so checks on recorded requests are guarded by recorded() or the test opens
 * with KESTROVA_FAKE_SERVICE_ONLY. Every client call returns a task that test::await runs to its
 * result, and apiErrorOf turns a thrown APIError into a value so status and message can be
 * compared in one expectation. Vault tests log in through SetUp, while authentication tests start
 * from no user at all.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTimeZone>

#include "core/api/APIClient.h"
#include "core/api/APIErrors.h"
#include "support/AwaitTask.h"
#include "support/FakeSyncService.h"
#include "support/ServiceMode.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::FakeSyncService;
using test::RecordedRequest;

// Mixed case on purpose: the tests expect the request body to keep it as typed and the session and
// profile to carry it lower-cased.
const QString email = QStringLiteral("Ivan.Petrov@Example.org");
const QString password = QStringLiteral("correct horse");

// Returns the APIError the call throws; with no throw it adds a nonfatal failure and returns
// status -1, so a comparison against it fails as well. Exceptions of any other type pass through.
template <class F>
APIError apiErrorOf(F&& call) {
    try {
        call();
    } catch (const APIError& error) {
        return error;
    }
    ADD_FAILURE() << "no APIError";
    return APIError(-1, QString());
}

class APIClientEndpointsTest : public ::testing::Test {
protected:
    // Needs at least one recorded request, as it takes back() of the fake server's list.
    RecordedRequest lastRequest() const { return service.server().requests().back(); }
    // Whether the requests can be read back: only the fake records them.
    bool recorded() { return service.real() == nullptr; }

    // Fixed label, secret and sortOrder 7 let the create test compare the whole body sent, byte
    // for byte.
    OTPAccount newAccount(const QString& issuer) {
        OTPAccount account = OTPAccount::newAccount();
        account.issuer = issuer;
        account.label = QStringLiteral("ivan");
        account.secretBase32 = QStringLiteral("JBFHX9CSUMMI2IFV");
        account.sortOrder = 7;
        return account;
    }

    // Declared before client so both exist when client is built from service.baseURL() and
    // &network; 5s is the client's timeout.
    QNetworkAccessManager network;
    FakeSyncService service;
    APIClient client{service.baseURL(), &network, 5s};
};

// ---- authentication ----

TEST_F(APIClientEndpointsTest, RegistrationSendsTheAddressAsTypedAndConfirmsItByCode) {
    const AuthSession session = test::await(client.registerAccount(email, password));
    if (recorded()) {
        EXPECT_EQ(lastRequest().jsonBody().value(QStringLiteral("email")).toString(), email);
    }
    // Registering lowers the address in the answered session even though the body carried it as
    // typed.
    EXPECT_EQ(session.email, email.toLower());
    if (recorded()) {
        EXPECT_FALSE(service.isVerified(email));
    }

    const AccountProfile profile = test::await(client.profile(session.accessToken));
    // The second field is true here because the account was registered with a password; the
    // email-code sign-in below gets false.
    EXPECT_EQ(profile, (AccountProfile{email.toLower(), true}));

    // A wrong code is refused with 400 and the service's own message, before any code has been
    // requested.
    EXPECT_EQ(
        apiErrorOf([&] { test::await(client.confirmEmail(email, QStringLiteral("000000"))); }),
        APIError(400, QStringLiteral("Неверный или устаревший код.")));
    test::await(client.requestEmailVerification(email));
    // The fake keeps the last code it sent to each address, so the test can confirm with it.
    test::await(client.confirmEmail(email, *service.lastEmailCode(email)));
    if (recorded()) {
        EXPECT_TRUE(service.isVerified(email));
    }

    // A second registration of the same address is refused with 409.
    EXPECT_EQ(
        apiErrorOf([&] { test::await(client.registerAccount(email, password)); }).statusCode(),
        409);
}

TEST_F(APIClientEndpointsTest, LoginPassesTheServiceRefusalThrough) {
    service.addUser(email, password);
    EXPECT_EQ(apiErrorOf([&] { test::await(client.login(email, QStringLiteral("wrong"))); }),
              APIError(401, QStringLiteral("Неверный email или пароль.")));
    // Upper-casing the address still logs in, so addresses match without regard to case.
    const AuthSession session = test::await(client.login(email.toUpper(), password));
    EXPECT_EQ(session.email, email.toLower());
    EXPECT_FALSE(session.accessToken.isEmpty());
    EXPECT_NE(session.accessToken, session.refreshToken);
}

TEST_F(APIClientEndpointsTest, EmailCodeSignInGivesAnAccountWithoutPasswordThatCanSetOne) {
    // Signing in by email code creates the account with no password; hasPassword false shows that.
    test::await(client.requestEmailLoginCode(email));
    const QString code = *service.lastEmailCode(email);
    const AuthSession session = test::await(client.confirmEmailLoginCode(email, code));
    EXPECT_EQ(session.email, email.toLower());
    EXPECT_FALSE(test::await(client.profile(session.accessToken)).hasPassword);

    // With no current password, the body holds only the newPassword key.
    test::await(client.changePassword(session.accessToken, std::nullopt, password));
    if (recorded()) {
        EXPECT_EQ(lastRequest().jsonBody().keys(), QStringList{QStringLiteral("newPassword")});
    }
    if (recorded()) {
        EXPECT_EQ(service.password(email), password);
    }
    // Changing the password ends every session of the account.
    EXPECT_EQ(apiErrorOf([&] { test::await(client.profile(session.accessToken)); }).statusCode(),
              401);
    // Fresh login with the new password works, even though the old session was ended.
    EXPECT_NO_THROW(test::await(client.login(email, password)));
}

TEST_F(APIClientEndpointsTest, RefreshRotatesTheRefreshTokenAndCarriesNoEmail) {
    service.addUser(email, password);
    const AuthSession first = test::await(client.login(email, password));
    // A refreshed session has no email, unlike a login.
    const AuthSession renewed = test::await(client.refresh(first.refreshToken));
    EXPECT_EQ(renewed.email, std::nullopt);
    EXPECT_NE(renewed.refreshToken, first.refreshToken);
    // Presented again at once, the old token is refused by the fake; the real service answers
    // the same pair again for a grace period, as to a retry whose answer was lost.
    if (recorded()) {
        EXPECT_EQ(apiErrorOf([&] { test::await(client.refresh(first.refreshToken)); }).statusCode(),
                  401);
    } else {
        const AuthSession retried = test::await(client.refresh(first.refreshToken));
        EXPECT_EQ(retried.refreshToken, renewed.refreshToken);
        EXPECT_EQ(retried.accessToken, renewed.accessToken);
    }

    // A replayed refresh token may end its whole session (the real service's reuse detection):
    // the expiry is met by a session of its own.
    const AuthSession second = test::await(client.login(email, password));
    // Only access tokens expire here: the old one answers 401 while its refresh token still gets a
    // working one.
    service.expireAccessTokens();
    EXPECT_EQ(apiErrorOf([&] { test::await(client.profile(second.accessToken)); }).statusCode(),
              401);
    const AuthSession again = test::await(client.refresh(second.refreshToken));
    EXPECT_NO_THROW(test::await(client.profile(again.accessToken)));

    // Expiring refresh tokens on command is the fake's.
    if (recorded()) {
        // After refresh tokens are expired too, refreshing answers 401.
        service.expireRefreshTokens();
        EXPECT_EQ(apiErrorOf([&] { test::await(client.refresh(again.refreshToken)); }).statusCode(),
                  401);
    }
}

TEST_F(APIClientEndpointsTest, LogoutRevokesTheRefreshTokenWithoutAnAccessToken) {
    service.addUser(email, password);
    const AuthSession session = test::await(client.login(email, password));
    // Logout takes the whole session and sends no Authorization header; afterwards its refresh
    // token is refused.
    test::await(client.logout(session));
    if (recorded()) {
        EXPECT_FALSE(lastRequest().hasHeader("Authorization"));
    }
    EXPECT_EQ(apiErrorOf([&] { test::await(client.refresh(session.refreshToken)); }).statusCode(),
              401);
}

TEST_F(APIClientEndpointsTest, DeleteAccountNeedsThePasswordInADeleteBody) {
    service.addUser(email, password);
    const AuthSession session = test::await(client.login(email, password));
    // A wrong password is refused with 403 and the account stays.
    EXPECT_EQ(apiErrorOf([&] {
                  test::await(client.deleteAccount(session.accessToken, QStringLiteral("x")));
              }),
              APIError(403, QStringLiteral("Неверный пароль.")));
    test::await(client.deleteAccount(session.accessToken, password));
    if (recorded()) {
        // The password travels in the body of the DELETE request as compact JSON.
        EXPECT_EQ(lastRequest().body, QByteArray(R"({"password":"correct horse"})"));
    }
    EXPECT_FALSE(service.hasUser(email));
    // Asking for a reset on the just-deleted address still succeeds rather than failing.
    test::await(client.requestPasswordReset(email));  // an unknown address is not revealed
}

// ---- vault ----

class VaultEndpointsTest : public APIClientEndpointsTest {
protected:
    // Each vault test starts with a user and an access token from service.issueSession, not from a
    // client login.
    void SetUp() override {
        service.addUser(email, password);
        token = service.issueSession(email).accessToken;
    }
    QString token;
};

// The fake writes its items' text by hand for speed; it must stay the text Qt writes for the
// item's object, whatever the item holds.
TEST(FakeVaultItemTest, ItsTextIsWhatQtWritesForItsObject) {
    // Sets every field, with quotes, a backslash, a tab, a control character and Cyrillic in the
    // text, a version of 2^53 + 1, which a double cannot hold exactly, and a millisecond
    // timestamp.
    test::FakeVaultItem full;
    full.id = QUuid::createUuid();
    full.clientId = QStringLiteral("A1B2-\"quoted\\\"-Ёж\t\x01");
    full.payload = FakeSyncService::payload(QStringLiteral("Ёлка \"1\""), QStringLiteral("a/b"));
    full.version = 9007199254740993;
    full.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc());
    full.updatedAt = full.createdAt.addMSecs(5);
    full.deletedAt = full.updatedAt;
    full.encryptedPayload = QStringLiteral("c2VhbGVk+/==");
    // Only id and the two times are set, so every optional field is absent from both texts.
    test::FakeVaultItem bare;
    bare.id = full.id;
    bare.createdAt = full.createdAt;
    bare.updatedAt = full.updatedAt;
    for (const test::FakeVaultItem& item : {full, bare}) {
        EXPECT_EQ(item.toJsonText(), QJsonDocument(item.toJson()).toJson(QJsonDocument::Compact));
    }
}

TEST_F(VaultEndpointsTest, CreateSendsTheAccountAndARetriedCreateMakesNoDuplicate) {
    const OTPAccount account = newAccount(QStringLiteral("GitHub"));
    const RemoteVaultItem created = test::await(client.create(account, token));
    // The clientId is the account's local id, upper-case and without braces.
    const QString clientId = account.id.toString(QUuid::WithoutBraces).toUpper();
    if (recorded()) {
        // Keys go out in alphabetical order with version 1; algorithm SHA1, 6 digits and 30
        // seconds come from OTPAccount::newAccount, the rest from newAccount above.
        EXPECT_EQ(
            lastRequest().body,
            QByteArray(R"({"clientId":")") + clientId.toLatin1() +
                R"(","payload":{"algorithm":"SHA1","digits":6,"issuer":"GitHub","label":"ivan",)"
                R"("periodSeconds":30,"secretBase32":"JBSWY3DPEHPK3PXP","sortOrder":7},"version":1})");
    }
    EXPECT_EQ(created.clientId, clientId);
    EXPECT_EQ(created.payload, account.payload());
    // The service answers an encrypted payload as well as the plain one.
    EXPECT_FALSE(created.encryptedPayload.isEmpty());
    EXPECT_EQ(created.deletedAt, std::nullopt);

    // Same account means same clientId, so the second create returns the first item and the vault
    // still holds one.
    const RemoteVaultItem retried = test::await(client.create(account, token));
    EXPECT_EQ(retried.id, created.id);
    EXPECT_EQ(service.items(email).size(), 1u);
}

TEST_F(VaultEndpointsTest, UpdateAddressesTheItemInLowerCaseAndSendsDeletedAtInWholeSeconds) {
    OTPAccount account = newAccount(QStringLiteral("GitHub"));
    const RemoteVaultItem created = test::await(client.create(account, token));
    // An update needs the remote id and the version last seen, both taken from the create answer.
    account.remoteID = created.id;
    account.version = created.version;
    account.label = QStringLiteral("ivan-2");

    const RemoteVaultItem updated = test::await(client.update(account, token));
    // The path uses the lower-case id, while the clientId sent on create is upper-case;
    // clientRequests works against both services.
    EXPECT_EQ(service.clientRequests().back().path,
              QStringLiteral("vault/items/") + created.id.toString(QUuid::WithoutBraces).toLower());
    if (recorded()) {
        // A live account sends no deletedAt key at all.
        EXPECT_FALSE(lastRequest().jsonBody().contains(QStringLiteral("deletedAt")));
    }
    // Each accepted write raises the version.
    EXPECT_GT(updated.version, created.version);
    EXPECT_EQ(updated.payload->label, QStringLiteral("ivan-2"));

    account.version = updated.version;
    // The 789 milliseconds are dropped: deletedAt is sent in whole seconds with a Z suffix.
    account.deletedAt = QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 789), Qt::UTC);
    const RemoteVaultItem deleted = test::await(client.update(account, token));
    if (recorded()) {
        EXPECT_EQ(lastRequest().jsonBody().value(QStringLiteral("deletedAt")).toString(),
                  QStringLiteral("2024-05-01T10:20:30Z"));
        // The fake keeps the sent time; the real service stamps the deletion with its own.
        EXPECT_EQ(deleted.deletedAt, QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC));
    }
    // With the real service only the presence of a deletion time is checked.
    EXPECT_TRUE(deleted.deletedAt.has_value());
}

// Another device changed the item after this account last took it: an edit or a deletion based
// on the older version is refused, and the service keeps the newer one.
TEST_F(VaultEndpointsTest, WritesBasedOnAnOlderVersionAreRefusedWith412) {
    OTPAccount account = newAccount(QStringLiteral("GitHub"));
    const RemoteVaultItem created = test::await(client.create(account, token));
    account.remoteID = created.id;
    account.version = created.version;
    // The copy plays the other device: its update carries the same version and is accepted,
    // raising the version.
    OTPAccount elsewhere = account;
    elsewhere.secretBase32 = QStringLiteral("GEZDGNBVGY3TQOJQ");
    const RemoteVaultItem newer = test::await(client.update(elsewhere, token));

    account.label = QStringLiteral("renamed on the older version");
    // Both the rename and the delete still name created.version, so each gets 412.
    EXPECT_EQ(apiErrorOf([&] { test::await(client.update(account, token)); }).statusCode(), 412);
    EXPECT_EQ(apiErrorOf([&] {
                  test::await(client.deleteItem(created.id, token, created.version));
              }).statusCode(),
              412);
    // The listing shows only the other device's item.
    const auto listed = test::await(client.listVault(token, std::nullopt));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front(), newer);

    // Once the account takes the newer version, the same rename goes through.
    account.version = newer.version;
    EXPECT_EQ(test::await(client.update(account, token)).payload->label, account.label);
}

TEST_F(VaultEndpointsTest, UpdateWithoutRemoteIdFailsWithoutARequest) {
    // Clearing the record first lets the last check prove the failing update sent nothing.
    service.forgetClientRequests();
    // Without a remote id the client throws status 0 itself; nothing reaches the service.
    EXPECT_EQ(
        apiErrorOf([&] { test::await(client.update(newAccount(QStringLiteral("A")), token)); }),
        APIError(0, QStringLiteral("У записи отсутствует remote ID.")));
    EXPECT_TRUE(service.clientRequests().empty());
}

TEST_F(VaultEndpointsTest, DeleteLeavesATombstoneThatListingsCarry) {
    const RemoteVaultItem item = test::await(client.create(newAccount(QStringLiteral("A")), token));
    // Deleting without a version is accepted; it still raises the version and sets deletedAt.
    const RemoteVaultItem deleted = test::await(client.deleteItem(item.id, token));
    EXPECT_TRUE(deleted.deletedAt.has_value());
    EXPECT_GT(deleted.version, item.version);
    EXPECT_EQ(service.clientRequests().back().method, "DELETE");
    if (recorded()) {
        // The DELETE carries no body, unlike account deletion.
        EXPECT_TRUE(lastRequest().body.isEmpty());
    }

    // The deleted item stays in listings as a tombstone equal to the delete answer.
    const auto listed = test::await(client.listVault(token, std::nullopt));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front(), deleted);
    // Deleting an id the service never had answers 404.
    EXPECT_EQ(apiErrorOf([&] {
                  test::await(client.deleteItem(QUuid::createUuid(), token));
              }).statusCode(),
              404);
}

TEST_F(VaultEndpointsTest, ListingSinceAMomentSendsMillisecondsAndGetsOnlyLaterChanges) {
    KESTROVA_FAKE_SERVICE_ONLY("an item without payload; the query of the client's requests");
    const auto first =
        service.addItem(email, FakeSyncService::payload(QStringLiteral("A"), QStringLiteral("a")));
    // An item with no payload is listed with payload nullopt rather than dropped.
    const auto second = service.addItem(email, std::nullopt);  // an item without payload

    const auto everything = test::await(client.listVault(token, std::nullopt));
    ASSERT_EQ(everything.size(), 2u);
    EXPECT_EQ(everything[1].payload, std::nullopt);
    // Every listing sends cacheBust; since is added only when a moment is given.
    EXPECT_EQ(lastRequest().queryKeys(), QStringList{QStringLiteral("cacheBust")});

    const auto later = test::await(client.listVault(token, first.updatedAt));
    EXPECT_EQ(lastRequest().queryKeys(),
              (QStringList{QStringLiteral("cacheBust"), QStringLiteral("since")}));
    // The moment goes out in UTC with milliseconds, and the pattern pins exactly three fraction
    // digits and a Z.
    EXPECT_EQ(lastRequest().queryValue(QStringLiteral("since")),
              first.updatedAt.toUTC().toString(Qt::ISODateWithMs));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                    .match(lastRequest().queryValue(QStringLiteral("since")))
                    .hasMatch());
    // The first item is not returned although its updatedAt is the bound, so only changes after it
    // come back.
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later.front().id, second.id);
}

TEST_F(VaultEndpointsTest, EveryOrderReadIsUniqueAndAStaleOrderWriteIsRefused) {
    KESTROVA_FAKE_SERVICE_ONLY("the query and the body of the client's requests");
    const auto a =
        service.addItem(email, FakeSyncService::payload(QStringLiteral("A"), QStringLiteral("a")));
    const auto b =
        service.addItem(email, FakeSyncService::payload(QStringLiteral("B"), QStringLiteral("b")));

    // Order starts as the items were added.
    const VaultOrder order = test::await(client.vaultOrder(token));
    const QString firstBust = lastRequest().queryValue(QStringLiteral("cacheBust"));
    EXPECT_EQ(order.itemIds, (std::vector<QUuid>{a.id, b.id}));
    test::await(client.vaultOrder(token));
    const QString secondBust = lastRequest().queryValue(QStringLiteral("cacheBust"));
    // Each read sends a new cacheBust, an upper-case 36-character UUID.
    EXPECT_NE(firstBust, secondBust);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}$")).match(firstBust).hasMatch());

    // The new order names the version just read; the body has lower-case ids and the version but
    // no updatedAt.
    const VaultOrder stored = test::await(
        client.updateOrder(VaultOrder{{b.id, a.id}, order.version, order.updatedAt}, token));
    EXPECT_EQ(lastRequest().body,
              "{\"itemIds\":[\"" + b.id.toString(QUuid::WithoutBraces).toLower().toLatin1() +
                  "\",\"" + a.id.toString(QUuid::WithoutBraces).toLower().toLatin1() +
                  "\"],\"version\":" + QByteArray::number(order.version) + "}");
    EXPECT_EQ(stored.itemIds, (std::vector<QUuid>{b.id, a.id}));
    // A stored order raises the order's version by one.
    EXPECT_EQ(stored.version, order.version + 1);

    // Sending the order again with its old version is refused with 409, not the items' 412, and
    // the stored order stays reversed.
    const APIError stale = apiErrorOf([&] { test::await(client.updateOrder(order, token)); });
    EXPECT_EQ(stale.statusCode(), 409);
    EXPECT_EQ(service.order(email).itemIds, (std::vector<QUuid>{b.id, a.id}));
}

TEST_F(VaultEndpointsTest, ScriptedFaultsComeBeforeTheServiceAndDelaysKeepItsAnswer) {
    KESTROVA_FAKE_SERVICE_ONLY("scripted faults and delayed answers");
    const OTPAccount account = newAccount(QStringLiteral("A"));
    // A scripted answer is given before the request reaches the service, so no item is stored.
    service.server().enqueue("POST", QStringLiteral("vault/items"),
                             test::ScriptedAnswer::message(503, QStringLiteral("Перегрузка.")));
    EXPECT_EQ(apiErrorOf([&] { test::await(client.create(account, token)); }),
              APIError(503, QStringLiteral("Перегрузка.")));
    EXPECT_TRUE(service.items(email).empty());

    // passThrough lets the service handle the request and delays its answer by 150 ms, which the
    // 5s timeout allows.
    service.server().enqueue("POST", QStringLiteral("vault/items"),
                             test::ScriptedAnswer::passThrough().after(150ms));
    const RemoteVaultItem created = test::await(client.create(account, token));
    ASSERT_EQ(service.items(email).size(), 1u);
    EXPECT_EQ(created.id, service.items(email).front().id);
}

TEST_F(VaultEndpointsTest, VaultCallsWithAnExpiredTokenAnswer401) {
    // Vault calls with an expired token are refused with 401.
    service.expireAccessTokens();
    EXPECT_EQ(apiErrorOf([&] { test::await(client.listVault(token, std::nullopt)); }).statusCode(),
              401);
}

TEST_F(APIClientEndpointsTest, GuidesArePublicAndDecodeWithTheirSteps) {
    // Guides need no token, so no Authorization header is sent.
    const std::vector<SetupGuide> guides = test::await(client.guides());
    if (recorded()) {
        EXPECT_FALSE(lastRequest().hasHeader("Authorization"));
    }
    ASSERT_EQ(guides.size(), 2u);
    EXPECT_EQ(guides[0].serviceName, QStringLiteral("GitHub"));
    ASSERT_EQ(guides[0].steps.size(), 2u);
    EXPECT_EQ(guides[0].steps[0].screenshotUrl, QStringLiteral("https://docs.example.org/1.png"));
    // A step without a screenshot decodes to nullopt, and the second guide has no steps.
    EXPECT_EQ(guides[0].steps[1].screenshotUrl, std::nullopt);
    EXPECT_TRUE(guides[1].steps.empty());
}

TEST_F(APIClientEndpointsTest, PicturesComeOverProtectedTransportOnlyAndWithoutAToken) {
    KESTROVA_FAKE_SERVICE_ONLY("a scripted picture; the headers of the client's requests");
    // The fake answers the picture path with scripted bytes and an image type.
    service.server().enqueue("GET", QStringLiteral("shots/step.png"),
                             test::ScriptedAnswer::bytes(200, QByteArray("picture"), "image/png"));
    const QUrl shot = service.baseURL().resolved(QUrl(QStringLiteral("shots/step.png")));
    // Pictures are fetched without the access token.
    EXPECT_EQ(test::await(client.picture(shot)), QByteArray("picture"));
    EXPECT_FALSE(lastRequest().hasHeader("Authorization"));

    // Cleared so the final check shows the loop sent no request.
    service.server().clearRequests();
    // Plain HTTP only on this machine, as for the service itself: a picture fetched in clear text
    // from elsewhere could be swapped on the way.
    for (const char* url : {"file:///etc/passwd", "data:image/png;base64,AAAA", "https://", "",
                            "http://docs.example.org/1.png", "http://192.168.1.10/1.png",
                            "ftp://docs.example.org/1.png"}) {
        // Each address is refused before any request with status 0: other schemes, an empty
        // address, https without a host, and plain http to a host other than this machine, LAN
        // address included.
        const APIError error =
            apiErrorOf([&] { test::await(client.picture(QUrl(QString::fromLatin1(url)))); });
        EXPECT_EQ(error.statusCode(), 0) << url;
        EXPECT_EQ(error.message(), QStringLiteral("Некорректный URL API.")) << url;
    }
    EXPECT_TRUE(service.server().requests().empty());
}

}  // namespace
}  // namespace kestrova
