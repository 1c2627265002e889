/*
 * Checks the vault's item order end to end through the test harness, and checks the schema upgrade
 * that moves a stored order onto the items on both SQL backends. The first two tests make HTTP
 * calls on a VaultHarness, encoding bodies and decoding answers with the client's own JSON coding.
 * They check the 409 on a version mismatch, the 400 on ids that are not the caller's live items,
 * and how left-out and repeated ids are settled. The upgrade test writes rows in the old layout
 * after the first two migrations, runs the rest, then drives VaultOrderStore directly inside
 * transactions.
 */
#include <gtest/gtest.h>

#include "server/storage/BackendDatabaseTest.h"
#include "server/vault/VaultHarness.h"
#include "server/vault/VaultTestBodies.h"
#include "storage/Database.h"
#include "vault/VaultClock.h"
#include "vault/VaultItemStore.h"
#include "vault/VaultOrderStore.h"

namespace kestrova::test {
namespace {

// Creates count items for the default user, each under a fresh upper-case client id. Returns their
// service ids in creation order, which is also the order they are appended to the vault order.
std::vector<QUuid> createItems(VaultHarness& vault, int count) {
    std::vector<QUuid> ids;
    for (int i = 0; i < count; ++i) {
        const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        ids.push_back(itemOf(vault.call("POST", "vault/items", createBody(clientId, "x"))).id);
    }
    return ids;
}

TEST(VaultOrder, AStaleVersionIsRefusedWith409AndChangesNothing) {
    VaultHarness vault;
    // A user with no items yet gets an empty order at version 0 with no update time.
    const VaultOrder empty = orderOf(vault.call("GET", "vault/order?cacheBust=1"));
    EXPECT_EQ(empty, (VaultOrder{{}, 0, std::nullopt}));

    // Creates append to the order and raise its version.
    const std::vector<QUuid> ids = createItems(vault, 3);
    const VaultOrder listed = orderOf(vault.call("GET", "vault/order"));
    EXPECT_EQ(listed.itemIds, ids);
    // Three creates starting from version 0 give version 3, one increment per create.
    EXPECT_EQ(listed.version, 3);

    // Moving the harness clock forward 1000 ms lets the stored update time be checked against
    // clock.now below.
    vault.clock.now += 1000;
    const auto put = vault.call("PUT", "vault/order", orderBody({ids[2], ids[0]}, 3));
    ASSERT_EQ(put.status, 200) << put.body.constData();
    // The item the upload left out stays, after the ones it placed.
    const VaultOrder stored = orderOf(put);
    // Uploading [c, a] against [a, b, c] keeps the upload's order for the placed ids and puts the
    // left-out b after them, giving [c, a, b]. The version goes from 3 to 4.
    EXPECT_EQ(stored.itemIds, (std::vector{ids[2], ids[0], ids[1]}));
    EXPECT_EQ(stored.version, 4);
    EXPECT_EQ(stored.updatedAt->toMSecsSinceEpoch(), vault.clock.now);
    EXPECT_EQ(orderOf(vault.call("GET", "vault/order")), stored);

    // A second device still holding version 3 is refused.
    const auto stale = vault.call("PUT", "vault/order", orderBody({ids[1]}, 3));
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(VaultHarness::object(stale).value(QLatin1String("message")).toString(),
              QStringLiteral("Порядок изменён на другом устройстве."));
    // The refused upload must leave both the sequence and the version exactly as the accepted one
    // stored them.
    EXPECT_EQ(orderOf(vault.call("GET", "vault/order")), stored);
    // So is one ahead of the service.
    EXPECT_EQ(vault.call("PUT", "vault/order", orderBody({ids[1]}, 9)).status, 409);

    // A deletion takes the item out of the order and raises its version, so an upload made
    // from the order before it is stale too.
    vault.call("DELETE", idPath(ids[0]));
    const VaultOrder afterDelete = orderOf(vault.call("GET", "vault/order"));
    // Deleting a turns [c, a, b] into [c, b] and counts as a change, so version 4 becomes 5. An
    // upload still based on 4 then gets 409.
    EXPECT_EQ(afterDelete.itemIds, (std::vector{ids[2], ids[1]}));
    EXPECT_EQ(afterDelete.version, 5);
    EXPECT_EQ(vault.call("PUT", "vault/order", orderBody({ids[1], ids[2]}, 4)).status, 409);
}

TEST(VaultOrder, AnUploadListsOnlyLiveItemsOfItsUserEachOnce) {
    VaultHarness vault;
    const std::vector<QUuid> ids = createItems(vault, 2);
    const QUuid bobs =
        itemOf(vault.call("POST", "vault/items", createBody(QStringLiteral("B"), "b"), "bob")).id;
    vault.call("DELETE", idPath(ids[1]));  // version 3

    // Each of these is refused with 400: the other user's item, this user's tombstone, and an id
    // the service never issued. The valid ids[0] beside it does not save the upload.
    for (const QUuid& foreign : {bobs, ids[1], QUuid::createUuid()}) {
        const auto refused = vault.call("PUT", "vault/order", orderBody({foreign, ids[0]}, 3));
        EXPECT_EQ(refused.status, 400) << foreign.toString().toStdString();
    }
    // Refused uploads never raise the version: it stays at 3, from two creates and one delete.
    EXPECT_EQ(orderOf(vault.call("GET", "vault/order")).version, 3);

    // Repeated ids keep their first place; ids arrive in any case.
    const QByteArray upper = QByteArray(R"({"itemIds":[")") +
                             ids[0].toString(QUuid::WithoutBraces).toUpper().toLatin1() + R"(",")" +
                             ids[0].toString(QUuid::WithoutBraces).toLatin1() +
                             R"("],"version":3})";
    // The body is written by hand so the same id can appear twice, once upper case and once lower
    // case. Both must resolve to the same item and collapse to one entry.
    const auto put = vault.call("PUT", "vault/order", upper);
    ASSERT_EQ(put.status, 200) << put.body.constData();
    EXPECT_EQ(orderOf(put).itemIds, std::vector{ids[0]});
    // The second user's order is untouched by the first user's upload and lists only that user's
    // item.
    EXPECT_EQ(orderOf(vault.call("GET", "vault/order", {}, "bob")).itemIds, std::vector{bobs});
}

// A database written before the order moved onto the items, on either backend.
class VaultOrderUpgrade : public BackendDatabaseTest {};

// The upgrade keeps each order's sequence, version and time, and what the order gains
// afterwards goes last.
TEST_P(VaultOrderUpgrade, KeepsEachOrdersSequenceAndVersion) {
    using namespace server;
    Database database(settings_);
    const std::vector<Migration>& steps = serviceMigrations();
    // Only the first two migrations run, so the tables are in the layout where the order is a JSON
    // list in vault_state. The later migrate() applies the rest.
    database.migrate({steps[0], steps[1]});
    const QString user = QStringLiteral("user-alice");
    const QStringList ids{QStringLiteral("00000000-0000-4000-8000-00000000000a"),
                          QStringLiteral("00000000-0000-4000-8000-00000000000b"),
                          QStringLiteral("00000000-0000-4000-8000-00000000000c"),
                          QStringLiteral("00000000-0000-4000-8000-00000000000d")};
    database.transaction([&](QSqlDatabase& db) {
        execute(db, QStringLiteral("INSERT INTO users (id, email, created_ms) VALUES (?, ?, 1)"),
                {user, QStringLiteral("alice@example.org")});
        for (int i = 0; i < ids.size(); ++i) {
            // The last item is a tombstone, outside the order.
            execute(db,
                    QStringLiteral("INSERT INTO vault_items (id, user_id, encrypted_payload, "
                                   "version, deleted_ms, created_ms, updated_ms) "
                                   "VALUES (?, ?, 'x', 1, ?, 1, 1)"),
                    {ids[i], user,
                     i == 3 ? QVariant(qint64{5}) : QVariant(QMetaType(QMetaType::LongLong))});
        }
        // The stored order is [c, a, b] at version 7, updated at 8 ms. d is a tombstone, so it is
        // absent from the list.
        execute(db,
                QStringLiteral("INSERT INTO vault_state (user_id, clock_ms, order_ids, "
                               "order_version, order_updated_ms) VALUES (?, 9, ?, 7, 8)"),
                {user, QStringLiteral(R"(["%1","%2","%3"])").arg(ids[2], ids[0], ids[1])});
    });
    database.migrate();

    QSqlDatabase db = database.connection();
    const VaultOrderStore::StoredOrder upgraded = VaultOrderStore::read(db, user);
    EXPECT_EQ(upgraded.itemIds, (std::vector{ids[2], ids[0], ids[1]}));
    EXPECT_EQ(upgraded.version, 7);
    EXPECT_EQ(upgraded.updatedMs, 8);

    // A restored item joins at the end, after the upgraded places; so does one after an upload.
    database.transaction([&](QSqlDatabase& tx) {
        const qint64 now = VaultClock::nextChange(tx, user, 20);
        // Appending d puts it after the upgraded places and raises the version from 7 to 8.
        VaultOrderStore::append(tx, user, ids[3], now);
    });
    const VaultOrderStore::StoredOrder appended = VaultOrderStore::read(db, user);
    EXPECT_EQ(appended.itemIds, (std::vector{ids[2], ids[0], ids[1], ids[3]}));
    EXPECT_EQ(appended.version, 8);
    database.transaction([&](QSqlDatabase& tx) {
        const qint64 now = VaultClock::nextChange(tx, user, 30);
        // replace is checked against version 8 and succeeds. Then remove and append of a, in the
        // same transaction, move it to the end. The three steps raise the version from 8 to 11,
        // and the test expects updatedMs to be the 30 given to nextChange.
        ASSERT_TRUE(VaultOrderStore::replace(tx, user, {ids[3], ids[2], ids[0], ids[1]}, 8, now));
        VaultOrderStore::remove(tx, user, ids[0], now);
        VaultOrderStore::append(tx, user, ids[0], now);
    });
    const VaultOrderStore::StoredOrder reordered = VaultOrderStore::read(db, user);
    EXPECT_EQ(reordered.itemIds, (std::vector{ids[3], ids[2], ids[1], ids[0]}));
    EXPECT_EQ(reordered.version, 11);
    EXPECT_EQ(reordered.updatedMs, 30);
}

INSTANTIATE_TEST_SUITE_P(Backends, VaultOrderUpgrade,
                         ::testing::Values(server::SqlBackend::sqlite,
                                           server::SqlBackend::postgresql),
                         [](const ::testing::TestParamInfo<server::SqlBackend>& backend) {
                             // Names each instance by its backend, so the test names carry the
                             // backend rather than an index.
                             return backend.param == server::SqlBackend::sqlite ? "SQLite"
                                                                                : "PostgreSQL";
                         });

}  // namespace
}  // namespace kestrova::test
