/*
 * Checks the JSON writers for vault items, orders, setup guides and request bodies against exact
 * text, then decodes what was written and expects the same value back. Output keys come out in
 * alphabetical order, ids in lower case, and timestamps in UTC with a "Z" suffix. Fractional
 * milliseconds appear only when `ms` is passed, and the default writer keeps whole seconds. The
 * last test lists malformed bodies that every decoder must reject with DecodingError.
 */
#include <gtest/gtest.h>

#include "core/api/RemoteVaultItemJson.h"
#include "core/api/VaultBodiesJson.h"
#include "core/api/VaultOrderJson.h"
#include "core/catalog/SetupGuideJson.h"
#include "core/json/DecodingError.h"

// The other direction of the vault's wire records: what the sync service reads and writes with
// the same coding the client uses, and that each side reads what the other writes.
namespace kestrova {
namespace {

// Passing this to json::encode writes timestamps with three fractional digits.
constexpr auto ms = IsoDate::Precision::milliseconds;

// Interprets the value as UTC, so the written times end in "Z" with no offset.
QDateTime at(qint64 msSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC);
}

// The values follow VaultPayload's field order: issuer, label, secret, algorithm, digits, period
// in seconds and sort order.
VaultPayload samplePayload() {
    return VaultPayload{QStringLiteral("GitHub"),
                        QStringLiteral("me"),
                        QStringLiteral("JBSWY3DPEHPK3PXP"),
                        OTPAlgorithm::SHA256,
                        8,
                        60,
                        4};
}

TEST(VaultWireWritingTest, ItemsTravelWithMillisecondsAndLowerCaseIds) {
    RemoteVaultItem full;
    full.id = QUuid(QStringLiteral("ABCDEF01-2345-4678-9ABC-DEF012345678"));
    full.clientId = QStringLiteral("0D4C6B0E-1111-4222-8333-944455556666");
    full.encryptedPayload = QStringLiteral("c2VhbGVk");
    full.payload = samplePayload();
    full.version = 7;
    full.deletedAt = at(1714558830123);
    full.createdAt = at(1714558830001);
    full.updatedAt = at(1714558830124);

    // With `ms`, the epoch value 1714558830123 is written with the fraction ".123". The id is a
    // QUuid and is written in lower case, while clientId is plain text and keeps the upper case it
    // was given.
    const QByteArray written = json::encode(ItemsResponse{{full}}, ms);
    EXPECT_EQ(
        written,
        QByteArray(
            R"({"items":[{"clientId":"0D4C6B0E-1111-4222-8333-944455556666",)"
            R"("createdAt":"2024-05-01T10:20:30.001Z","deletedAt":"2024-05-01T10:20:30.123Z",)"
            R"("encryptedPayload":"c2VhbGVk","id":"abcdef01-2345-4678-9abc-def012345678",)"
            R"("payload":{"algorithm":"SHA256","digits":8,"issuer":"GitHub","label":"me",)"
            R"("periodSeconds":60,"secretBase32":"JBSWY3DPEHPK3PXP","sortOrder":4},)"
            R"("updatedAt":"2024-05-01T10:20:30.124Z","version":7}]})"));
    // The round trip is exact only because milliseconds were written. Without them the fractions
    // would be lost.
    EXPECT_EQ(json::decode<ItemsResponse>(written), ItemsResponse{{full}});

    // Without the optional fields, the keys are left out; the client's own writer keeps
    // whole seconds.
    RemoteVaultItem bare = full;
    bare.clientId.reset();
    bare.payload.reset();
    bare.deletedAt.reset();
    // Without `ms`, updatedAt ending in 124 ms is written with "30Z" and no fraction. Decoding
    // that text would therefore not give back `bare`, which is why the round trip below uses `ms`.
    const QByteArray bareText = json::encode(bare);
    EXPECT_FALSE(bareText.contains("clientId") || bareText.contains("payload\"") ||
                 bareText.contains("deletedAt"));
    EXPECT_TRUE(bareText.contains(R"("updatedAt":"2024-05-01T10:20:30Z")"));
    EXPECT_EQ(json::decode<RemoteVaultItem>(json::encode(bare, ms)), bare);
}

TEST(VaultWireWritingTest, OrdersAndGuidesReadBackAsWritten) {
    VaultOrder order{{QUuid(QStringLiteral("ABCDEF01-2345-4678-9ABC-DEF012345678")),
                      QUuid(QStringLiteral("00000000-0000-4000-8000-000000000001"))},
                     3,
                     at(1714558830999)};
    const QByteArray orderText = json::encode(order, ms);
    EXPECT_EQ(orderText, QByteArray(R"({"itemIds":["abcdef01-2345-4678-9abc-def012345678",)"
                                    R"("00000000-0000-4000-8000-000000000001"],)"
                                    R"("updatedAt":"2024-05-01T10:20:30.999Z","version":3})"));
    EXPECT_EQ(json::decode<VaultOrder>(orderText), order);
    // A fresh order without updatedAt leaves the key out and still writes an empty itemIds array.
    const VaultOrder fresh{{}, 0, std::nullopt};
    EXPECT_EQ(json::encode(fresh, ms), QByteArray(R"({"itemIds":[],"version":0})"));

    const SetupGuide guide{
        QStringLiteral("github"),
        QStringLiteral("Двухфакторная защита"),
        QStringLiteral("GitHub"),
        QStringLiteral("github"),
        QStringLiteral("Разработка"),
        QStringLiteral("Коды в приложении."),
        QStringLiteral("https://example.org/2fa"),
        {{QStringLiteral("Шаг"), QStringLiteral("Текст"),
          QStringLiteral("https://example.org/1.png")},
         {QStringLiteral("Второй"), QStringLiteral("\"Кавычки\"\n"), std::nullopt}}};
    // The default-constructed guide and the step with quotes, a newline and no image must all
    // survive the round trip.
    const GuidesResponse guides{{guide, SetupGuide{}}};
    EXPECT_EQ(json::decode<GuidesResponse>(json::encode(guides)), guides);
}

TEST(VaultWireWritingTest, RequestBodiesReadBackWhatTheClientWrites) {
    const CreateItemBody create{QStringLiteral("0D4C6B0E-1111-4222-8333-944455556666"),
                                samplePayload(), 1};
    EXPECT_EQ(json::decode<CreateItemBody>(json::encode(create)), create);

    // update starts without deletedAt, then gets one and loses its optional payload fields. Both
    // forms must read back unchanged.
    UpdateItemBody update{samplePayload(), 5, std::nullopt};
    EXPECT_EQ(json::decode<UpdateItemBody>(json::encode(update)), update);
    update.deletedAt = at(1714558830000);
    update.payload.issuer.reset();
    update.payload.secretBase32.reset();
    update.payload.sortOrder.reset();
    EXPECT_EQ(json::decode<UpdateItemBody>(json::encode(update)), update);

    // Ids arrive in any case and are kept in the canonical lower-case form.
    const auto order = json::decode<OrderBody>(
        R"({"itemIds":["ABCDEF01-2345-4678-9ABC-DEF012345678"],"version":2,"extra":[1]})");
    EXPECT_EQ(order, (OrderBody{{QStringLiteral("abcdef01-2345-4678-9abc-def012345678")}, 2}));
    const OrderBody empty{{}, 0};
    EXPECT_EQ(json::decode<OrderBody>(json::encode(empty)), empty);
}

TEST(VaultWireWritingTest, MalformedRequestBodiesFailToDecode) {
    const QByteArray payload = R"({"label":"a","algorithm":"SHA1","digits":6,"periodSeconds":30})";
    // Produces an object that opens with the payload. `rest` must supply any further fields and
    // the closing brace.
    const auto withPayload = [&](const char* rest) {
        return QByteArray("{\"payload\":") + payload + rest;
    };
    const struct {
        const char* record;
        QByteArray text;
    } cases[] = {
        {"create", withPayload(R"(,"version":1})")},                   // no clientId
        {"create", withPayload(R"(,"clientId":5,"version":1})")},      // clientId not text
        {"create", R"({"clientId":"c","version":1})"},                 // no payload
        {"create", withPayload(R"(,"clientId":"c","version":"1"})")},  // version as text
        {"create", withPayload(R"(,"clientId":"c","version":1.5})")},  // fraction
        {"create", R"({"clientId":"c","version":1,"payload":{"label":"a","algorithm":"sha1",)"
                   R"("digits":6,"periodSeconds":30}})"},  // algorithm's case
        {"create", R"({"clientId":"c","version":1,"payload":{"label":"a","algorithm":"MD5",)"
                   R"("digits":6,"periodSeconds":30}})"},
        {"create", R"({"clientId":"c","version":1,"payload":{"algorithm":"SHA1",)"
                   R"("digits":6,"periodSeconds":30}})"},  // no label
        {"create", "[]"},
        {"update", withPayload("}")},  // no version
        {"update", withPayload(R"(,"version":1,"deletedAt":"2024-05-01"})")},
        {"update", withPayload(R"(,"version":1,"deletedAt":17})")},
        {"order", R"({"itemIds":["not-a-uuid"],"version":1})"},
        {"order", R"({"itemIds":[null],"version":1})"},
        {"order", R"({"itemIds":"x","version":1})"},
        {"order", R"({"version":1})"},
        {"order", R"({"itemIds":[]})"},
    };
    // Dispatches on the record name so that one table can cover all three body types.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.constData());
        const std::string record = c.record;
        if (record == "create") {
            EXPECT_THROW(json::decode<CreateItemBody>(c.text), DecodingError);
        } else if (record == "update") {
            EXPECT_THROW(json::decode<UpdateItemBody>(c.text), DecodingError);
        } else {
            EXPECT_THROW(json::decode<OrderBody>(c.text), DecodingError);
        }
    }
    // A null deletedAt is an absent one, as for every optional field.
    EXPECT_EQ(
        json::decode<UpdateItemBody>(withPayload(R"(,"version":1,"deletedAt":null})")).deletedAt,
        std::nullopt);
}

}  // namespace
}  // namespace kestrova
