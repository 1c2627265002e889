#include <gtest/gtest.h>

#include "auth/AccountMessages.h"
#include "server/auth/AccountsHarness.h"
#include "vault/VaultService.h"

namespace kestrova::test {
namespace {

namespace Messages = server::AccountMessages;

const QString email = QStringLiteral("owner@example.org");
const QString password = QStringLiteral("correct horse");

// The account routes and the vault on one router, the vault asking the accounts who may use it,
// as the service assembles them.
class AddressProofTest : public ::testing::Test {
protected:
    AddressProofTest() {
        server::VaultSettings settings;
        settings.sealingKey = QByteArray(32, '\x17');
        vault_ = std::make_unique<server::VaultService>(
            h.database, h.clock, settings, [this](const server::HttpRequest& request) {
                return h.service->requireVerifiedUser(request);
            });
        vault_->install(h.router);
    }

    int vaultStatus(const std::optional<QString>& access) {
        return h.call("GET", QStringLiteral("vault/items"), {}, access).status;
    }

    AccountsHarness h;
    std::unique_ptr<server::VaultService> vault_;
};

TEST_F(AddressProofTest, TheVaultStaysClosedUntilTheAddressIsProved) {
    const Tokens tokens = h.registerAccount(email, password);
    const QByteArray item =
        R"({"clientId":"c","version":1,"payload":{"label":"a","algorithm":"SHA1","digits":6,)"
        R"("periodSeconds":30}})";
    const QByteArray id = "vault/items/0d4c6b0e-1111-4222-8333-944455556666";
    const struct {
        QByteArray method;
        QByteArray path;
        QByteArray body;
    } routes[] = {
        {"GET", "vault/items", {}}, {"POST", "vault/items", item},
        {"PATCH", id, item},        {"DELETE", id, {}},
        {"GET", "vault/order", {}}, {"PUT", "vault/order", R"({"itemIds":[],"version":0})"},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.method.toStdString() + " " + route.path.toStdString());
        const auto closed =
            h.call(route.method, QString::fromLatin1(route.path), route.body, tokens.access);
        EXPECT_EQ(closed.status, 403);
        EXPECT_EQ(h.message(closed), Messages::addressNotVerified);
        // No token, or one that is not valid, is still what the client refreshes on.
        EXPECT_EQ(h.call(route.method, QString::fromLatin1(route.path), route.body).status, 401);
        EXPECT_EQ(h.call(route.method, QString::fromLatin1(route.path), route.body,
                         QStringLiteral("made-up"))
                      .status,
                  401);
    }
    EXPECT_EQ(h.profileStatus(tokens.access), 200);
    EXPECT_EQ(h.call("GET", QStringLiteral("guides")).status, 200);

    // The registrant proves the address with the letter's code: same session, same password.
    ASSERT_EQ(h.post(QStringLiteral("auth/email/verification/confirm-code"),
                     h.codeBody(email, *h.mailer.lastCode(email)))
                  .status,
              200);
    EXPECT_EQ(vaultStatus(tokens.access), 200);
    EXPECT_EQ(h.call("POST", QStringLiteral("vault/items"), item, tokens.access).status, 201);
    EXPECT_EQ(h.post(QStringLiteral("auth/login"), h.credentials(email, password)).status, 200);
}

// Someone registers an address that is not theirs and waits. When its owner first signs in with
// a code from their mailbox (or resets the password), the stranger's password and sessions go.
TEST_F(AddressProofTest, TheFirstProofByCodeEndsWhatAStrangerSetUpBefore) {
    for (const QString& request : {QStringLiteral("auth/email-code/request"),
                                   QStringLiteral("auth/password/reset/request")}) {
        SCOPED_TRACE(request.toStdString());
        const QString address = QStringLiteral("owner-%1@example.org").arg(request.size());
        const Tokens stranger = h.registerAccount(address, password);
        ASSERT_EQ(h.post(request, h.emailBody(address)).status, 200);
        const auto owner = h.post(QStringLiteral("auth/email-code/confirm"),
                                  h.codeBody(address, *h.mailer.lastCode(address)));
        ASSERT_EQ(owner.status, 200);
        const Tokens ownerTokens = h.tokens(owner);

        EXPECT_EQ(h.profileStatus(stranger.access), 401);
        EXPECT_EQ(h.post(QStringLiteral("auth/refresh"), h.refreshBody(stranger.refresh)).status,
                  401);
        EXPECT_EQ(h.post(QStringLiteral("auth/login"), h.credentials(address, password)).status,
                  401);
        EXPECT_EQ(h.profile(ownerTokens.access).value(QStringLiteral("hasPassword")), false);
        EXPECT_EQ(vaultStatus(ownerTokens.access), 200);
    }
}

// Once proved, a sign-in by code is only a sign-in: the owner's password and other sessions stay.
TEST_F(AddressProofTest, LaterSignInsByCodeKeepThePasswordAndSessions) {
    const Tokens first = h.signInByCode(email);
    ASSERT_EQ(h.post(QStringLiteral("auth/password/change"),
                     {{QStringLiteral("newPassword"), password}}, first.access)
                  .status,
              200);
    const Tokens withPassword = h.login(email, password);
    const Tokens byCode = h.signInByCode(email);
    EXPECT_EQ(h.profileStatus(withPassword.access), 200);
    EXPECT_EQ(h.profile(byCode.access).value(QStringLiteral("hasPassword")), true);
    EXPECT_EQ(h.post(QStringLiteral("auth/login"), h.credentials(email, password)).status, 200);
    EXPECT_EQ(vaultStatus(byCode.access), 200);
}

}  // namespace
}  // namespace kestrova::test
