/*
 * Checks that item payloads are stored only in sealed form. After a create, an edit and a delete,
 * neither the secret nor any label nor a payload field name may appear in the SQLite files. A
 * router built with another sealing key must fail to list the items. The second test drives
 * PayloadSealer directly: a seal opens only with its own key and its own item id, each seal gets a
 * fresh nonce, and a key of the wrong length is refused. It then copies a sealed payload onto
 * another row to show that the id binding holds inside the database.
 */
#include <gtest/gtest.h>

#include "core/crypto/CryptoError.h"
#include "server/vault/VaultHarness.h"
#include "server/vault/VaultTestBodies.h"
#include "vault/PayloadSealer.h"

namespace kestrova::test {
namespace {

// A base32 secret as the payload carries it; it is searched for as plain bytes in the database
// below.
const QString secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

TEST(PayloadSealing, NoPayloadRestsInTheClearAndOnlyTheKeyOpensIt) {
    VaultHarness vault;
    const RemoteVaultItem item = itemOf(vault.call(
        "POST", "vault/items", createBody(QStringLiteral("C1"), "alice.secret.label", secret)));
    vault.call("PATCH", idPath(item.id), updateBody("alice.second.label", 1));
    vault.call("DELETE", idPath(item.id));

    // Read after the delete, so every state the row held has already been written.
    const QByteArray bytes = vault.databaseBytes();
    ASSERT_FALSE(bytes.isEmpty());
    // periodSeconds is a key of the payload's JSON; finding it would show a payload written
    // unsealed even if no secret value leaked.
    for (const QString& plain :
         {secret, QStringLiteral("alice.secret.label"), QStringLiteral("alice.second.label"),
          QStringLiteral("periodSeconds")}) {
        EXPECT_FALSE(bytes.contains(plain.toUtf8())) << plain.toStdString();
    }
    // The wire's "encryptedPayload" is base64 of a nonce, the ciphertext and a tag.
    const QByteArray sealed = QByteArray::fromBase64(item.encryptedPayload.toLatin1());
    EXPECT_GT(sealed.size(), 28);
    // The update carried no secret and the stored payload has none, so an update replaces the
    // sealed payload whole rather than merging it with the earlier one.
    EXPECT_EQ(itemsOf(vault.call("GET", "vault/items"))[0].payload->secretBase32, std::nullopt)
        << "the update sent no secret";

    // Another key cannot open what is stored: the listing fails rather than answer without
    // the payloads.
    const auto otherKey = vault.routerWith(QByteArray(32, '\x18'));
    server::HttpRequest request;
    request.method = "GET";
    request.path = QStringLiteral("vault/items");
    request.headers.insert("authorization", "Bearer alice");
    // A payload that cannot be opened turns the whole listing into a 500 instead of an answer with
    // items missing.
    EXPECT_EQ(otherKey->dispatch(request).status, 500);
}

TEST(PayloadSealing, ASealedPayloadOpensOnlyForItsOwnItem) {
    const server::PayloadSealer sealer(QByteArray(32, '\x01'));
    const VaultPayload payload = vaultPayload("me", secret);
    const QString a = QStringLiteral("00000000-0000-4000-8000-00000000000a");
    const QString b = QStringLiteral("00000000-0000-4000-8000-00000000000b");
    const QString sealed = sealer.seal(a, payload);
    // Opening under the id it was sealed for gives back an equal payload.
    EXPECT_EQ(sealer.open(a, sealed), payload);
    EXPECT_NE(sealer.seal(a, payload), sealed) << "a fresh nonce every time";
    // The item id is bound into the seal, so opening under id b fails even with the right key.
    EXPECT_THROW(sealer.open(b, sealed), crypto::CryptoError);
    EXPECT_THROW(server::PayloadSealer(QByteArray(32, '\x02')).open(a, sealed),
                 crypto::CryptoError);
    // A 16-byte key is refused as soon as the sealer is built.
    EXPECT_THROW(server::PayloadSealer(QByteArray(16, '\x01')), crypto::CryptoError);

    // Moved inside the database onto another item, it makes that item unreadable, not another's.
    VaultHarness vault;
    const auto first =
        itemOf(vault.call("POST", "vault/items", createBody(QStringLiteral("A"), "first")));
    const auto second =
        itemOf(vault.call("POST", "vault/items", createBody(QStringLiteral("B"), "second")));
    // Copies the first item's sealed payload onto the second row in one transaction, without going
    // through the service.
    vault.database().transaction([&](QSqlDatabase& db) {
        server::execute(db,
                        QStringLiteral("UPDATE vault_items SET encrypted_payload = ? "
                                       "WHERE id = ?"),
                        {first.encryptedPayload, second.id.toString(QUuid::WithoutBraces)});
    });
    // The copied payload was sealed for the first id, so opening it for the second fails and the
    // listing answers 500.
    EXPECT_EQ(vault.call("GET", "vault/items").status, 500);
}

}  // namespace
}  // namespace kestrova::test
