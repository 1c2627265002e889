/*
 * Sends the vault routes malformed, out-of-range and conflicting requests. Each must be refused
 * with its own status and a message, and nothing a client could see may change. Other tests check
 * that unknown JSON keys are ignored, that payloads at the edges of their ranges are stored, and
 * that the per-account item limit counts tombstones. The snapshot helper joins the item listing,
 * the order and the stored change clock, so a refusal that touched any of them shows up as a
 * difference.
 */
#include <gtest/gtest.h>

#include "server/vault/VaultHarness.h"
#include "server/vault/VaultTestBodies.h"

namespace kestrova::test {
namespace {

// Everything a client could see or that decides later answers: items, order, change clock.
QByteArray snapshot(VaultHarness& vault) {
    // The clock row is read straight from the table, since no route answers it. A missing row
    // yields the literal none, so a refused request that created the state row would still change
    // the snapshot.
    QSqlDatabase db = vault.database().connection();
    server::SqlRows clock =
        server::execute(db, QStringLiteral("SELECT clock_ms FROM vault_state WHERE user_id = ?"),
                        {QStringLiteral("user-alice")});
    const QByteArray clockMs = clock.next() ? clock.value(0).toByteArray() : QByteArray("none");
    return vault.call("GET", "vault/items").body + vault.call("GET", "vault/order").body + clockMs;
}

TEST(VaultBadInput, EachRefusalHasItsStatusAndChangesNothing) {
    VaultHarness vault;
    // An existing item, so that updates, deletes and If-Match cases have a real path and version 1
    // to aim at.
    const RemoteVaultItem item =
        itemOf(vault.call("POST", "vault/items",
                          createBody(QStringLiteral("0D4C6B0E-1111-4222-8333-944455556666"), "a")));
    const QByteArray itemPath = idPath(item.id).toUtf8();
    const QByteArray payload =
        R"("payload":{"label":"a","algorithm":"SHA1","digits":6,"periodSeconds":30})";
    // Puts the valid payload in front of the rest of an object, so the rest ,"version":2} makes a
    // whole update body; each case then differs from a good body in the fields that follow.
    const auto body = [&](const char* rest) { return "{" + payload + rest; };
    // A payload with its own digits, period or label, as a create and as an update.
    const auto shaped = [](qint64 digits, qint64 period, const QByteArray& label = "a") {
        return R"("payload":{"label":")" + label + R"(","algorithm":"SHA1","digits":)" +
               QByteArray::number(digits) + R"(,"periodSeconds":)" + QByteArray::number(period) +
               "}";
    };
    // Wraps a payload field into a create body with clientId c at version 1; update does the same
    // without a clientId.
    const auto create = [](const QByteArray& payloadField) {
        return R"({"clientId":"c","version":1,)" + payloadField + "}";
    };
    const auto update = [](const QByteArray& payloadField) {
        return R"({"version":1,)" + payloadField + "}";
    };
    // Longer than the 3900-byte label that PayloadsAtTheLimitsAreStored stores, so it draws 413
    // for size rather than 400.
    const QByteArray longLabel(4096, 'x');

    // One request per entry: method, path, body, expected status and an optional If-Match value; a
    // null ifMatch means no header is sent.
    const struct {
        const char* method;
        QByteArray path;
        QByteArray body;
        int status;
        const char* ifMatch = nullptr;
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
        // Values the code generator refuses would break the account on every device.
        {"POST", "vault/items", create(shaped(5, 30)), 400},
        {"POST", "vault/items", create(shaped(11, 30)), 400},
        {"POST", "vault/items", create(shaped(-1, 30)), 400},
        {"POST", "vault/items", create(shaped(6, 0)), 400},
        {"POST", "vault/items", create(shaped(6, 3601)), 400},
        {"PATCH", itemPath, update(shaped(-1, 30)), 400},
        {"PATCH", itemPath, update(shaped(6, 0)), 400},
        {"POST", "vault/items", create(shaped(6, 30, longLabel)), 413},
        {"PATCH", itemPath, update(shaped(6, 30, longLabel)), 413},
        // If-Match that is no list of entity tags, and one that names another version.
        {"PATCH", itemPath, body(R"(,"version":1})"), 400, "1"},
        {"PATCH", itemPath, body(R"(,"version":1})"), 400, "\"1"},
        {"DELETE", itemPath, {}, 400, "\"1\" x"},
        {"PATCH", itemPath, body(R"(,"version":1})"), 412, "\"2\""},
        {"DELETE", itemPath, {}, 412, "\"2\""},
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
    // Taken once; every case must leave it byte for byte equal, so the first case that writes
    // anything fails at that case.
    const QByteArray before = snapshot(vault);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path.toStdString() + " " +
                     c.body.toStdString());
        QHash<QByteArray, QByteArray> headers;
        // Header names go in lower case, as the harness expects.
        if (c.ifMatch != nullptr) headers.insert("if-match", c.ifMatch);
        const auto answer =
            vault.call(c.method, QString::fromUtf8(c.path), c.body, "alice", headers);
        EXPECT_EQ(answer.status, c.status) << answer.body.constData();
        // Every refusal, whatever its status, must carry a non-empty message field in its JSON
        // body.
        EXPECT_FALSE(
            VaultHarness::object(answer).value(QLatin1String("message")).toString().isEmpty());
        EXPECT_EQ(snapshot(vault), before);
    }
}

// Keys a record does not define are ignored, as the client ignores them in the answers.
TEST(VaultBadInput, UnknownKeysAreIgnored) {
    // Extra keys at the top level and inside the payload must not block the create; reading SHA256
    // back shows the known fields still took effect.
    VaultHarness vault;
    const auto created = vault.call(
        "POST", "vault/items",
        R"({"clientId":"C","version":1,"extra":{"a":1},"payload":{"label":"a","algorithm":"SHA256",)"
        R"("digits":8,"periodSeconds":60,"colour":"red"}})");
    ASSERT_EQ(created.status, 201) << created.body.constData();
    EXPECT_EQ(itemOf(created).payload->algorithm, OTPAlgorithm::SHA256);
    // An order update carrying an unknown null key still succeeds, here with an empty list.
    const auto put = vault.call("PUT", "vault/order", R"({"itemIds":[],"version":1,"x":null})");
    EXPECT_EQ(put.status, 200) << put.body.constData();
}

// The edges of what a payload may hold are accepted.
TEST(VaultBadInput, PayloadsAtTheLimitsAreStored) {
    VaultHarness vault;
    // Each create gets a fresh clientId, so none is answered as a repeat of an earlier one.
    const auto create = [&](int digits, int period, const QByteArray& label) {
        return vault.call("POST", "vault/items",
                          R"({"clientId":")" + QUuid::createUuid().toByteArray() +
                              R"(","version":1,"payload":{"label":")" + label +
                              R"(","algorithm":"SHA1","digits":)" + QByteArray::number(digits) +
                              R"(,"periodSeconds":)" + QByteArray::number(period) + "}}");
    };
    // Digits 6 and period 1: period 1 is the low edge, just above the period 0 that the bad-input
    // cases refuse.
    EXPECT_EQ(create(6, 1, "a").status, 201);
    // Digits 10 and period 3600 are the high edges; digits 11 and period 3601 are refused in the
    // bad-input cases.
    EXPECT_EQ(create(10, 3600, "a").status, 201);
    // A 3900-byte label still fits, while the 4096-byte one is refused with 413.
    EXPECT_EQ(create(8, 30, QByteArray(3900, 'x')).status, 201);
}

// An account holds a bounded number of items, its tombstones among them; a create repeated at
// the limit still answers the item it made.
TEST(VaultBadInput, AFullVaultRefusesNewItems) {
    // Default key, no guides file and a limit of three items per account, passed into
    // VaultSettings.maxItems.
    VaultHarness vault(QByteArray(32, '\x17'), {}, 3);
    const auto create = [&](const QString& clientId) {
        return vault.call("POST", "vault/items", createBody(clientId, "x"));
    };
    const RemoteVaultItem first = itemOf(create(QStringLiteral("c1")));
    ASSERT_EQ(create(QStringLiteral("c2")).status, 201);
    ASSERT_EQ(create(QStringLiteral("c3")).status, 201);
    // The deleted item stays as a tombstone and still counts toward the limit of three.
    ASSERT_EQ(vault.call("DELETE", idPath(first.id)).status, 200);

    const auto refused = create(QStringLiteral("c4"));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(VaultHarness::object(refused).value(QLatin1String("message")).toString(),
              QStringLiteral("Достигнут предел числа записей: 3."));
    // The refusal made nothing; the listing still holds three rows, the tombstone among them.
    EXPECT_EQ(itemsOf(vault.call("GET", "vault/items")).size(), 3u);
    // c2 already exists, so repeating its create answers that item with 200; the limit does not
    // block a repeat.
    EXPECT_EQ(create(QStringLiteral("c2")).status, 200);
    // Another account has its own allowance.
    EXPECT_EQ(
        vault.call("POST", "vault/items", createBody(QStringLiteral("c4"), "x"), "bob").status,
        201);
}

}  // namespace
}  // namespace kestrova::test
