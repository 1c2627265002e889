#include <gtest/gtest.h>

#include "server/vault/VaultHarness.h"
#include "server/vault/VaultTestBodies.h"

namespace kestrova::test {
namespace {

// Everything a client could see or that decides later answers: items, order, change clock.
QByteArray snapshot(VaultHarness& vault) {
    QSqlDatabase db = vault.database().connection();
    server::SqlRows clock =
        server::execute(db, QStringLiteral("SELECT clock_ms FROM vault_state WHERE user_id = ?"),
                        {QStringLiteral("user-alice")});
    const QByteArray clockMs = clock.next() ? clock.value(0).toByteArray() : QByteArray("none");
    return vault.call("GET", "vault/items").body + vault.call("GET", "vault/order").body + clockMs;
}

TEST(VaultBadInput, EachRefusalHasItsStatusAndChangesNothing) {
    VaultHarness vault;
    const RemoteVaultItem item =
        itemOf(vault.call("POST", "vault/items",
                          createBody(QStringLiteral("0D4C6B0E-1111-4222-8333-944455556666"), "a")));
    const QByteArray itemPath = idPath(item.id).toUtf8();
    const QByteArray payload =
        R"("payload":{"label":"a","algorithm":"SHA1","digits":6,"periodSeconds":30})";
    const auto body = [&](const char* rest) { return "{" + payload + rest; };

    const struct {
        const char* method;
        QByteArray path;
        QByteArray body;
        int status;
    } cases[] = {
        {"POST", "vault/items", "{", 400},
        {"POST", "vault/items", "", 400},
        {"POST", "vault/items", "[]", 400},
        {"POST", "vault/items", body(R"(,"clientId":7,"version":1})"), 400},
        {"POST", "vault/items", body(R"(,"version":1})"), 400},
        {"POST", "vault/items", body(R"(,"clientId":"c"})"), 400},
        {"POST", "vault/items", body(R"(,"clientId":"c","version":"1"})"), 400},
        {"POST", "vault/items",
         R"({"clientId":"c","version":1,"payload":{"label":"a","algorithm":"sha1","digits":6,"periodSeconds":30}})",
         400},
        {"POST", "vault/items",
         R"({"clientId":"c","version":1,"payload":{"label":"a","algorithm":"MD5","digits":6,"periodSeconds":30}})",
         400},
        {"POST", "vault/items",
         R"({"clientId":"c","version":1,"payload":{"label":"a","algorithm":"SHA1","digits":"6","periodSeconds":30}})",
         400},
        {"PATCH", itemPath, "{", 400},
        {"PATCH", itemPath, body(R"(})"), 400},
        {"PATCH", itemPath, body(R"(,"version":2,"deletedAt":"yesterday"})"), 400},
        {"PATCH", "vault/items/not-a-uuid", body(R"(,"version":2})"), 404},
        {"PATCH", "vault/items/" + item.id.toString().toUtf8(), body(R"(,"version":2})"),
         404},  // braces
        {"PATCH", idPath(QUuid::createUuid()).toUtf8(), body(R"(,"version":2})"), 404},
        {"DELETE", "vault/items/123", {}, 404},
        {"DELETE", idPath(QUuid::createUuid()).toUtf8(), {}, 404},
        {"PUT", "vault/order", "{", 400},
        {"PUT", "vault/order", R"({"itemIds":"x","version":1})", 400},
        {"PUT", "vault/order", R"({"itemIds":[],"version":"1"})", 400},
        {"PUT", "vault/order", R"({"itemIds":["nope"],"version":1})", 400},
        {"GET", "vault/items?since=yesterday", {}, 400},
        {"GET", "vault/items?since=2024-05-01", {}, 400},
        {"GET", "vault/items?since=2024-05-01T10:20:30", {}, 400},
        {"GET", itemPath, {}, 405},
        {"POST", "vault/order", {}, 405},
        {"GET", "vault/nothing", {}, 404},
    };
    const QByteArray before = snapshot(vault);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path.toStdString() + " " +
                     c.body.toStdString());
        const auto answer = vault.call(c.method, QString::fromUtf8(c.path), c.body);
        EXPECT_EQ(answer.status, c.status) << answer.body.constData();
        EXPECT_FALSE(
            VaultHarness::object(answer).value(QLatin1String("message")).toString().isEmpty());
        EXPECT_EQ(snapshot(vault), before);
    }
}

// Keys a record does not define are ignored, as the client ignores them in the answers.
TEST(VaultBadInput, UnknownKeysAreIgnored) {
    VaultHarness vault;
    const auto created = vault.call(
        "POST", "vault/items",
        R"({"clientId":"C","version":1,"extra":{"a":1},"payload":{"label":"a","algorithm":"SHA256",)"
        R"("digits":8,"periodSeconds":60,"colour":"red"}})");
    ASSERT_EQ(created.status, 201) << created.body.constData();
    EXPECT_EQ(itemOf(created).payload->algorithm, OTPAlgorithm::SHA256);
    const auto put = vault.call("PUT", "vault/order", R"({"itemIds":[],"version":1,"x":null})");
    EXPECT_EQ(put.status, 200) << put.body.constData();
}

}  // namespace
}  // namespace kestrova::test
