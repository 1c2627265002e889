#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/vault/VaultHarness.h"
#include "server/vault/VaultTestBodies.h"

namespace kestrova::test {
namespace {

const QString clientA = QStringLiteral("0D4C6B0E-1111-4222-8333-944455556666");
const QString clientB = QStringLiteral("7A1B2C3D-4444-4555-8666-977788889999");

QString sinceQuery(const QDateTime& since) {
    return QStringLiteral("vault/items?cacheBust=X&since=") +
           since.toUTC().toString(Qt::ISODateWithMs);
}

TEST(VaultItems, ACreateIsIdempotentPerUserAndClientId) {
    VaultHarness vault;
    const auto first = vault.call("POST", "vault/items", createBody(clientA, "me"));
    ASSERT_EQ(first.status, 201) << first.body.constData();
    const RemoteVaultItem created = itemOf(first);
    EXPECT_EQ(created.clientId, clientA);
    EXPECT_EQ(created.payload, vaultPayload("me"));
    EXPECT_EQ(created.version, 1);
    EXPECT_FALSE(created.deletedAt);
    EXPECT_EQ(created.createdAt.toMSecsSinceEpoch(), vault.clock.now);
    EXPECT_EQ(created.updatedAt, created.createdAt);
    // Dates carry milliseconds; ids go out in lower case.
    EXPECT_TRUE(first.body.contains(R"("updatedAt":"2024-05-01T10:20:30.000Z")"));
    EXPECT_TRUE(first.body.contains(created.id.toString(QUuid::WithoutBraces).toLatin1()));

    // The answer was lost; the client sends the create again, even with another edit.
    vault.clock.now += 5000;
    const auto again = vault.call("POST", "vault/items", createBody(clientA, "edited"));
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(itemOf(again), created);
    EXPECT_EQ(itemsOf(vault.call("GET", "vault/items")).size(), 1u);
    EXPECT_EQ(orderOf(vault.call("GET", "vault/order")).itemIds, std::vector<QUuid>{created.id});

    // Another user's clientId space is their own.
    const auto bobs = vault.call("POST", "vault/items", createBody(clientA, "bob"), "bob");
    EXPECT_EQ(bobs.status, 201);
    EXPECT_NE(itemOf(bobs).id, created.id);
}

QByteArray etagOf(const server::HttpResponse& response) {
    for (const auto& [name, value] : response.headers) {
        if (name == "ETag") return value;
    }
    return {};
}

QHash<QByteArray, QByteArray> ifMatch(const QByteArray& tags) {
    return {{"if-match", tags}};
}

// The service assigns versions: each change it makes raises the item's version by one,
// whatever version the body names.
TEST(VaultItems, VersionsRiseWithEveryChangeAndTombstonesKeepTheirPayload) {
    VaultHarness vault;
    const auto createdAnswer = vault.call("POST", "vault/items", createBody(clientA, "a"));
    EXPECT_EQ(etagOf(createdAnswer), "\"1\"");
    const RemoteVaultItem item = itemOf(createdAnswer);
    const QString path = idPath(item.id);

    vault.clock.now += 1000;
    const auto editedAnswer = vault.call("PATCH", path, updateBody("b", 1));
    EXPECT_EQ(etagOf(editedAnswer), "\"2\"");
    const RemoteVaultItem edited = itemOf(editedAnswer);
    EXPECT_EQ(edited.version, 2);
    EXPECT_EQ(edited.payload->label, QStringLiteral("b"));
    EXPECT_EQ(edited.updatedAt.toMSecsSinceEpoch(), vault.clock.now);
    EXPECT_EQ(edited.createdAt, item.createdAt);
    EXPECT_EQ(edited.clientId, clientA);
    // Without If-Match the body's version decides nothing: stale or far ahead, the edit is taken.
    EXPECT_EQ(itemOf(vault.call("PATCH", path, updateBody("c", 1))).version, 3);
    EXPECT_EQ(itemOf(vault.call("PATCH", path, updateBody("d", 99))).version, 4);

    vault.clock.now += 1000;
    const auto deleted = vault.call("DELETE", path);
    ASSERT_EQ(deleted.status, 200);
    EXPECT_EQ(etagOf(deleted), "\"5\"");
    const RemoteVaultItem tombstone = itemOf(deleted);
    EXPECT_EQ(tombstone.version, 5);
    EXPECT_EQ(tombstone.deletedAt, tombstone.updatedAt);
    EXPECT_EQ(tombstone.updatedAt.toMSecsSinceEpoch(), vault.clock.now);
    EXPECT_EQ(tombstone.payload->label, QStringLiteral("d"));
    EXPECT_TRUE(orderOf(vault.call("GET", "vault/order")).itemIds.empty());
    // Deleting a tombstone again answers it unchanged.
    EXPECT_EQ(itemOf(vault.call("DELETE", path)), tombstone);
    // The listing carries the tombstone with its payload.
    const auto listed = itemsOf(vault.call("GET", "vault/items"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], tombstone);

    // An update without the deletion mark restores the item, at the end of the order; one with
    // the mark deletes it, at the service's time.
    vault.clock.now += 1000;
    const RemoteVaultItem restored = itemOf(vault.call("PATCH", path, updateBody("e", 5)));
    EXPECT_EQ(restored.version, 6);
    EXPECT_FALSE(restored.deletedAt);
    EXPECT_EQ(orderOf(vault.call("GET", "vault/order")).itemIds, std::vector<QUuid>{item.id});
    vault.clock.now += 1000;
    const RemoteVaultItem markedDeleted = itemOf(
        vault.call("PATCH", path, updateBody("f", 6, QDateTime::fromSecsSinceEpoch(0, Qt::UTC))));
    EXPECT_EQ(markedDeleted.version, 7);
    EXPECT_EQ(markedDeleted.deletedAt, markedDeleted.updatedAt);
    EXPECT_TRUE(orderOf(vault.call("GET", "vault/order")).itemIds.empty());
}

// An edit or a deletion based on a version another device has since replaced is refused with
// 412 and changes nothing; one based on the current version goes ahead.
TEST(VaultItems, IfMatchRefusesAChangeBasedOnAnOlderVersion) {
    VaultHarness vault;
    const RemoteVaultItem item =
        itemOf(vault.call("POST", "vault/items", createBody(clientA, "a")));
    const QString path = idPath(item.id);
    ASSERT_EQ(vault.call("PATCH", path, updateBody("elsewhere", 1)).status, 200);  // now at 2
    const auto stored = [&] { return itemsOf(vault.call("GET", "vault/items")); };
    const auto before = stored();

    for (const QByteArray& stale :
         {QByteArray("\"1\""), QByteArray("\"1\", \"3\""), QByteArray("W/\"2\""), QByteArray("")}) {
        SCOPED_TRACE(stale.toStdString());
        for (const QByteArray& method : {QByteArray("PATCH"), QByteArray("DELETE")}) {
            const QByteArray body = method == "PATCH" ? updateBody("mine", 1) : QByteArray();
            const auto refused = vault.call(method, path, body, "alice", ifMatch(stale));
            EXPECT_EQ(refused.status, 412) << method.constData();
            EXPECT_EQ(VaultHarness::object(refused).value(QLatin1String("message")).toString(),
                      QStringLiteral("Запись изменена на другом устройстве."));
        }
    }
    EXPECT_EQ(stored(), before);

    // The current version, alone, in a list or as "*".
    const auto edited =
        vault.call("PATCH", path, updateBody("mine", 1), "alice", ifMatch("\"7\", \"2\""));
    ASSERT_EQ(edited.status, 200) << edited.body.constData();
    EXPECT_EQ(itemOf(edited).version, 3);
    EXPECT_EQ(etagOf(edited), "\"3\"");
    EXPECT_EQ(vault.call("PATCH", path, updateBody("again", 3), "alice", ifMatch("\"3\"")).status,
              200);
    const auto deleted = vault.call("DELETE", path, {}, "alice", ifMatch("*"));
    ASSERT_EQ(deleted.status, 200);
    EXPECT_TRUE(itemOf(deleted).deletedAt);
    // A tombstone has a version like any item.
    EXPECT_EQ(vault.call("DELETE", path, {}, "alice", ifMatch("\"4\"")).status, 412);
    EXPECT_EQ(vault.call("DELETE", path, {}, "alice", ifMatch("\"5\"")).status, 200);
}

// The client's cursor is the newest updatedAt it pulled and "since" is strict: every change must
// get a time of its own, later than every earlier change, even when the clock stands still or
// goes back.
TEST(VaultItems, SinceIsStrictAndNoTwoChangesShareAMillisecond) {
    VaultHarness vault;
    const RemoteVaultItem a = itemOf(vault.call("POST", "vault/items", createBody(clientA, "a")));
    const QDateTime cursor = a.updatedAt;
    EXPECT_TRUE(itemsOf(vault.call("GET", sinceQuery(cursor))).empty());

    // Two changes within the cursor's own millisecond, then one after the clock went back.
    const RemoteVaultItem edited = itemOf(vault.call("PATCH", idPath(a.id), updateBody("a2", 1)));
    const RemoteVaultItem b = itemOf(vault.call("POST", "vault/items", createBody(clientB, "b")));
    vault.clock.now -= 60000;
    const auto c = itemOf(vault.call("POST", "vault/items", createBody(QStringLiteral("C"), "c")));
    EXPECT_EQ(edited.updatedAt.toMSecsSinceEpoch(), cursor.toMSecsSinceEpoch() + 1);
    EXPECT_EQ(b.updatedAt.toMSecsSinceEpoch(), cursor.toMSecsSinceEpoch() + 2);
    EXPECT_EQ(c.updatedAt.toMSecsSinceEpoch(), cursor.toMSecsSinceEpoch() + 3);

    const auto changed = itemsOf(vault.call("GET", sinceQuery(cursor)));
    ASSERT_EQ(changed.size(), 3u);  // oldest change first
    EXPECT_EQ(changed[0], edited);
    EXPECT_EQ(changed[1], b);
    EXPECT_EQ(changed[2], c);
    EXPECT_EQ(itemsOf(vault.call("GET", sinceQuery(b.updatedAt))), std::vector{c});

    // The same instant in other forms: whole seconds (the cursor's second), an offset, more
    // digits than milliseconds.
    const struct {
        const char* since;
        std::size_t count;
    } forms[] = {{"2024-05-01T10:20:30Z", 3},
                 {"2024-05-01T12:20:30.001%2B02:00", 2},
                 {"2024-05-01T10:20:30.0019999Z", 2},
                 {"2024-05-01T10:20:29.999Z", 3}};
    for (const auto& form : forms) {
        EXPECT_EQ(itemsOf(vault.call("GET", QStringLiteral("vault/items?since=") +
                                                QLatin1String(form.since)))
                      .size(),
                  form.count)
            << form.since;
    }
    EXPECT_EQ(itemsOf(vault.call("GET", "vault/items?since=")).size(), 3u);
}

// Writers on their own connections (as several processes would be) at one frozen clock: the
// database still hands out one time per change and one order version per create.
TEST(VaultItems, ConcurrentWritersGetDistinctTimesAndAWholeOrder) {
    VaultHarness vault;
    constexpr int threads = 4;
    constexpr int perThread = 10;
    std::vector<std::thread> writers;
    std::atomic<int> created{0};
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&vault, &created, t] {
            for (int i = 0; i < perThread; ++i) {
                const QString clientId = QStringLiteral("client-%1-%2").arg(t).arg(i);
                if (vault.call("POST", "vault/items", createBody(clientId, "x")).status == 201)
                    ++created;
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(created, threads * perThread);

    const auto items = itemsOf(vault.call("GET", "vault/items"));
    ASSERT_EQ(items.size(), std::size_t{threads * perThread});
    for (std::size_t i = 1; i < items.size(); ++i) {
        EXPECT_LT(items[i - 1].updatedAt, items[i].updatedAt);
    }
    const VaultOrder order = orderOf(vault.call("GET", "vault/order"));
    EXPECT_EQ(order.itemIds.size(), items.size());
    EXPECT_EQ(order.version, threads * perThread);
}

TEST(VaultItems, AnotherUsersItemIsNotFoundAndNeverListed) {
    VaultHarness vault;
    const RemoteVaultItem item =
        itemOf(vault.call("POST", "vault/items", createBody(clientA, "a")));
    for (const auto& [method, body] :
         {std::pair<QByteArray, QByteArray>{"PATCH", updateBody("x", 1)}, {"DELETE", {}}}) {
        const auto answer = vault.call(method, idPath(item.id), body, "bob");
        EXPECT_EQ(answer.status, 404) << method.constData();
        EXPECT_EQ(VaultHarness::object(answer).value(QLatin1String("message")).toString(),
                  QStringLiteral("Запись не найдена."));
    }
    EXPECT_TRUE(itemsOf(vault.call("GET", "vault/items", {}, "bob")).empty());
    EXPECT_TRUE(orderOf(vault.call("GET", "vault/order", {}, "bob")).itemIds.empty());
    EXPECT_EQ(itemsOf(vault.call("GET", "vault/items")), std::vector{item});

    // Without a valid token nothing is answered but 401; the guides are public.
    for (const char* path : {"vault/items", "vault/order"}) {
        EXPECT_EQ(vault.call("GET", path, {}, "mallory").status, 401) << path;
        EXPECT_EQ(vault.call("GET", path, {}, {}).status, 401) << path;
    }
    EXPECT_EQ(vault.call("GET", "guides", {}, {}).status, 200);
}

// An item's rows go with its user.
TEST(VaultItems, DeletingAUserDeletesTheirVault) {
    VaultHarness vault;
    vault.call("POST", "vault/items", createBody(clientA, "a"));
    vault.call("POST", "vault/items", createBody(clientA, "b"), "bob");
    vault.database().transaction([](QSqlDatabase& db) {
        server::execute(db, QStringLiteral("DELETE FROM users WHERE id = ?"),
                        {QStringLiteral("user-alice")});
    });
    QSqlDatabase db = vault.database().connection();
    for (const char* sql : {"SELECT COUNT(*) FROM vault_items WHERE user_id = ?",
                            "SELECT COUNT(*) FROM vault_state WHERE user_id = ?"}) {
        server::SqlRows count =
            server::execute(db, QLatin1String(sql), {QStringLiteral("user-alice")});
        ASSERT_TRUE(count.next());
        EXPECT_EQ(count.value(0).toInt(), 0) << sql;
    }
    EXPECT_EQ(itemsOf(vault.call("GET", "vault/items", {}, "bob")).size(), 1u);
}

}  // namespace
}  // namespace kestrova::test
