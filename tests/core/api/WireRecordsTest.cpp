/*
 * Checks how wire records are projected and decoded. An account projects to a VaultPayload that
 * leaves out bookkeeping such as version. Decoding accepts ids in any case, null or missing
 * optional fields, unknown keys and timestamps with offsets. Malformed orders and payloads, and
 * guide listings with any incomplete guide, are rejected with DecodingError.
 */
#include <gtest/gtest.h>

#include "core/api/RemoteVaultItemJson.h"
#include "core/api/VaultBodiesJson.h"
#include "core/api/VaultOrderJson.h"
#include "core/catalog/SetupGuideJson.h"
#include "core/json/DecodingError.h"
#include "core/otp/OTPAccount.h"
#include "core/otp/VaultPayloadJson.h"

namespace kestrova {
namespace {

TEST(WireRecordsTest, PayloadProjectsTheContentFieldsOfAnAccount) {
    OTPAccount account = OTPAccount::newAccount();
    account.issuer = QStringLiteral("GitHub");
    account.label = QStringLiteral("me");
    // The secret is copied exactly as stored, including case and spaces.
    account.secretBase32 = QStringLiteral("jbsw y3dp");  // carried as stored
    account.algorithm = OTPAlgorithm::SHA512;
    account.digits = 8;
    account.periodSeconds = 60;
    account.sortOrder = -3;
    // Setting the version has no effect on the payload below, so the version is not part of it.
    account.version = 9;
    EXPECT_EQ(account.payload(),
              (VaultPayload{QStringLiteral("GitHub"), QStringLiteral("me"),
                            QStringLiteral("jbsw y3dp"), OTPAlgorithm::SHA512, 8, 60, -3}));
    account.issuer.reset();
    // With issuer reset, its key is left out, and the remaining keys are written in alphabetical
    // order.
    EXPECT_EQ(json::encode(account.payload()),
              QByteArray(R"({"algorithm":"SHA512","digits":8,"label":"me","periodSeconds":60,)"
                         R"("secretBase32":"jbsw y3dp","sortOrder":-3})"));
}

TEST(WireRecordsTest, ItemIdsAreReadInAnyCaseAndOptionalFieldsMayBeMissingOrNull) {
    const auto item = json::decode<RemoteVaultItem>(
        R"({"id":"ABCDEF01-2345-4678-9abc-DEF012345678","clientId":null,"payload":null,"encryptedPayload":"",)"
        R"("version":3,"createdAt":"2024-05-01T10:20:30Z","updatedAt":"2024-05-01T12:20:30.5+02:00","extra":1})");
    EXPECT_EQ(item.id, QUuid(QStringLiteral("abcdef01-2345-4678-9abc-def012345678")));
    EXPECT_EQ(item.clientId, std::nullopt);
    EXPECT_EQ(item.payload, std::nullopt);
    EXPECT_EQ(item.deletedAt, std::nullopt);
    // 12:20:30.5 at +02:00 is 10:20:30.500 in UTC, so comparing epoch milliseconds checks that the
    // offset is applied.
    EXPECT_EQ(item.updatedAt.toMSecsSinceEpoch(),
              QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 500), Qt::UTC).toMSecsSinceEpoch());

    const auto order = json::decode<VaultOrder>(
        R"({"itemIds":["ABCDEF01-2345-4678-9ABC-DEF012345678","abcdef01-2345-4678-9abc-def012345678"],"version":2})");
    EXPECT_EQ(order.itemIds.size(), 2u);
    // The upper- and lower-case spellings decode to the same id, and both entries are kept rather
    // than merged.
    EXPECT_EQ(order.itemIds[0], order.itemIds[1]);
    EXPECT_EQ(order.updatedAt, std::nullopt);
}

TEST(WireRecordsTest, MalformedRecordsFailToDecode) {
    const char* cases[] = {
        R"({"itemIds":["not-a-uuid"],"version":1})",
        R"({"itemIds":"x","version":1})",
        R"({"version":1})",
        R"({"itemIds":[],"version":1.5})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(json::decode<VaultOrder>(text), DecodingError);
    }
    // digits given as the string "6" fails, so numbers must be JSON numbers.
    EXPECT_THROW(json::decode<VaultPayload>(
                     R"({"label":"a","algorithm":"SHA1","digits":"6","periodSeconds":30})"),
                 DecodingError);
}

TEST(WireRecordsTest, AGuideWithoutARequiredFieldFailsTheWholeListing) {
    const QByteArray guide =
        R"({"id":"g","title":"T","serviceName":"S","brandKey":"b","section":"s","summary":"x",)"
        R"("sourceUrl":"https://example.org","steps":[{"title":"1","text":"t"}]})";
    const auto listing = json::decode<GuidesResponse>("{\"guides\":[" + guide + "]}");
    ASSERT_EQ(listing.guides.size(), 1u);
    // A step without an image decodes with that field empty.
    EXPECT_EQ(listing.guides[0].steps[0],
              (SetupGuideStep{QStringLiteral("1"), QStringLiteral("t"), std::nullopt}));

    QByteArray withoutSource = guide;
    withoutSource.replace(R"("sourceUrl":"https://example.org",)", "");
    // One valid guide does not rescue the listing: a single guide missing sourceUrl fails the
    // whole decode.
    EXPECT_THROW(json::decode<GuidesResponse>("{\"guides\":[" + guide + "," + withoutSource + "]}"),
                 DecodingError);
    QByteArray withoutSteps = guide;
    withoutSteps.replace(R"(,"steps":[{"title":"1","text":"t"}])", "");
    EXPECT_THROW(json::decode<GuidesResponse>("{\"guides\":[" + withoutSteps + "]}"),
                 DecodingError);
}

}  // namespace
}  // namespace kestrova
