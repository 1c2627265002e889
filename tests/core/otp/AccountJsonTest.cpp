/*
 * Tests the JSON coding of OTPAccount through json::encode and json::decode. Output is compact,
 * with keys sorted at every level and dates written in whole seconds. Absent optionals are
 * omitted, unknown keys are ignored, and a malformed field throws DecodingError whose detail names
 * the key and whose description is a fixed user-facing text. Cases start from either a fully
 * populated account or a minimal object with no optional keys. The file also checks displayName's
 * fallback to the label and that equality includes favorite.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "core/json/DecodingError.h"
#include "core/json/IsoDate.h"
#include "core/otp/AccountJson.h"

namespace kestrova {
namespace {

QDateTime utc(const char* iso) {
    return *IsoDate::parse(QString::fromLatin1(iso));
}

// Every field is set, including a conflict snapshot and an issuer with a quote, a newline and
// non-ASCII letters. createdAt and updatedAt have sub-second parts, so the encoder's truncation
// shows.
OTPAccount fullAccount() {
    OTPAccount a;
    a.id = QUuid::fromString(QLatin1String("6f1c2a4e-8b3d-4c5e-9f7a-1b2c3d4e5f60"));
    a.issuer = QStringLiteral("Гитхаб \"dev\"\n");
    a.label = QStringLiteral("me@example.com");
    a.secretBase32 = QStringLiteral("JBFHX9CSUMMI2IFV");
    a.algorithm = OTPAlgorithm::SHA256;
    a.digits = 8;
    a.periodSeconds = 60;
    a.createdAt = QDateTime::fromMSecsSinceEpoch(1714558830123, Qt::UTC);
    a.updatedAt = QDateTime::fromMSecsSinceEpoch(1714558831999, Qt::UTC);
    a.remoteID = QUuid::fromString(QLatin1String("0a0b0c0d-0e0f-4a1b-8c2d-3e4f5a6b7c8d"));
    a.deletedAt = utc("2024-05-02T00:00:00Z");
    a.lastSyncedAt = utc("2024-05-01T11:00:00Z");
    a.version = 7;
    a.syncStatus = SyncStatus::conflict;
    a.sortOrder = -3;
    a.localSecretAvailable = false;
    OTPConflictSnapshot remote;
    remote.payload = VaultPayload{QStringLiteral("GitHub"),
                                  QStringLiteral("remote"),
                                  std::nullopt,
                                  OTPAlgorithm::SHA512,
                                  10,
                                  15,
                                  std::nullopt};
    remote.version = 9;
    remote.updatedAt = utc("2024-05-03T04:05:06Z");
    a.conflictRemote = remote;
    a.favorite = true;
    return a;
}

// Drops milliseconds as encoding does, e.g. 1714558830123 ms becomes 10:20:30.000.
QDateTime wholeSeconds(const QDateTime& date) {
    return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), Qt::UTC);
}

// Contains none of issuer, favorite, localSecretAvailable, conflictRemote, remoteID, deletedAt or
// lastSyncedAt. The id is uppercase.
QJsonObject minimalObject() {
    return QJsonDocument::fromJson(R"({"id":"6F1C2A4E-8B3D-4C5E-9F7A-1B2C3D4E5F60","label":"me",
        "secretBase32":"ABC","algorithm":"SHA1","digits":6,"periodSeconds":30,
        "createdAt":"2024-05-01T10:20:30Z","updatedAt":"2024-05-01T10:20:30Z","version":1,
        "syncStatus":"localOnly","sortOrder":0})")
        .object();
}

// Returns the error the decode throws. If decoding succeeds, the test is marked failed and an
// empty error is returned so the caller can go on.
DecodingError decodeFailure(const QJsonObject& object) {
    try {
        json::decode<OTPAccount>(QJsonDocument(object).toJson());
    } catch (const DecodingError& error) {
        return error;
    }
    ADD_FAILURE() << QJsonDocument(object).toJson().toStdString();
    return DecodingError({}, {});
}

TEST(AccountJsonTest, EncodingIsCompactSortedAndStable) {
    // Keys are lexicographic inside conflictRemote as well, with no whitespace and the non-ASCII
    // issuer unescaped. UUIDs are uppercase and dates are whole-second UTC, e.g. 1714558831999 ms
    // becomes 10:20:31Z.
    const QByteArray encoded = json::encode(fullAccount());
    EXPECT_EQ(
        encoded,
        QByteArray(R"({"algorithm":"SHA256","conflictRemote":{"algorithm":"SHA512","digits":10,)"
                   R"("issuer":"GitHub","label":"remote","periodSeconds":15,)"
                   R"("updatedAt":"2024-05-03T04:05:06Z","version":9},)"
                   R"("createdAt":"2024-05-01T10:20:30Z","deletedAt":"2024-05-02T00:00:00Z",)"
                   R"("digits":8,"favorite":true,"id":"6F1C2A4E-8B3D-4C5E-9F7A-1B2C3D4E5F60",)"
                   R"("issuer":"Гитхаб \"dev\"\n","label":"me@example.com",)"
                   R"("lastSyncedAt":"2024-05-01T11:00:00Z","localSecretAvailable":false,)"
                   R"("periodSeconds":60,"remoteID":"0A0B0C0D-0E0F-4A1B-8C2D-3E4F5A6B7C8D",)"
                   R"("secretBase32":"JBSWY3DPEHPK3PXP","sortOrder":-3,"syncStatus":"conflict",)"
                   R"("updatedAt":"2024-05-01T10:20:31Z","version":7})"));
    // A second encode must produce identical bytes.
    EXPECT_EQ(json::encode(fullAccount()), encoded);
}

TEST(AccountJsonTest, RoundTripLosesOnlySubSecondPrecision) {
    OTPAccount expected = fullAccount();
    const std::vector<OTPAccount> decoded = json::decode<std::vector<OTPAccount>>(
        json::encode(std::vector{expected, OTPAccount::newAccount()}));
    ASSERT_EQ(decoded.size(), 2u);
    // Before truncation the decoded account differs, because the milliseconds were never written.
    EXPECT_NE(decoded[0], expected);
    expected.createdAt = wholeSeconds(expected.createdAt);
    expected.updatedAt = wholeSeconds(expected.updatedAt);
    EXPECT_EQ(decoded[0], expected);
    // A fresh account carries localSecretAvailable set to true, and the value survives the round
    // trip.
    EXPECT_EQ(decoded[1].localSecretAvailable, std::optional<bool>(true));
}

TEST(AccountJsonTest, AbsentOptionalsStayAbsentAndUnknownKeysAreIgnored) {
    QJsonObject object = minimalObject();
    object.insert(QStringLiteral("somethingNew"), QStringLiteral("ignored"));
    // An explicit null for an optional decodes as absent rather than failing.
    object.insert(QStringLiteral("favorite"), QJsonValue::Null);
    const OTPAccount account = json::decode<OTPAccount>(QJsonDocument(object).toJson());
    EXPECT_FALSE(account.favorite);
    EXPECT_FALSE(account.localSecretAvailable);
    EXPECT_FALSE(account.conflictRemote);
    EXPECT_FALSE(account.issuer);
    const QByteArray again = json::encode(account);
    // Re-encoding omits absent optionals instead of writing null, and drops the unknown key.
    for (const char* key :
         {"favorite", "localSecretAvailable", "conflictRemote", "issuer", "somethingNew", "null"}) {
        EXPECT_FALSE(again.contains(key)) << key;
    }
    // Values are not validated beyond their type.
    object.insert(QStringLiteral("digits"), 0);
    object.insert(QStringLiteral("secretBase32"), QStringLiteral("  "));
    // digits 0 and a blank secret both decode without error.
    EXPECT_EQ(json::decode<OTPAccount>(QJsonDocument(object).toJson()).digits, 0);
}

TEST(AccountJsonTest, StrictDecodingTable) {
    struct Case {
        const char* key;
        QJsonValue value;  // undefined removes the key
        const char* reason;
    };
    // Each case changes one key of the minimal object. The error detail must contain both the
    // reason fragment and the key name.
    const Case cases[] = {
        {"label", QJsonValue::Undefined, "Missing key"},
        {"label", QJsonValue::Null, "Unexpected null"},
        {"digits", QStringLiteral("6"), "Expected an integer"},
        {"digits", 6.5, "Expected an integer"},
        {"version", 1e30, "Expected an integer"},
        {"sortOrder", true, "Expected an integer"},
        {"syncStatus", QStringLiteral("deleted"), "invalid value"},
        {"algorithm", QStringLiteral("sha1"), "invalid value"},
        {"createdAt", QStringLiteral("2024-05-01"), "Invalid ISO-8601 date"},
        {"updatedAt", QStringLiteral("2024-05-01 10:20:30"), "Invalid ISO-8601 date"},
        {"createdAt", 1714558830, "Expected a date string"},
        {"id", QStringLiteral("{6F1C2A4E-8B3D-4C5E-9F7A-1B2C3D4E5F60}"), "UUID"},
        {"remoteID", QStringLiteral("not-a-uuid"), "UUID"},
        {"favorite", QStringLiteral("yes"), "Expected a boolean"},
        {"localSecretAvailable", 1, "Expected a boolean"},
        {"issuer", 5, "Expected a string"},
        {"deletedAt", QStringLiteral("yesterday"), "Invalid ISO-8601 date"},
        {"conflictRemote", QJsonArray(), "Expected an object"},
        {"conflictRemote", QJsonObject{{QStringLiteral("label"), QStringLiteral("x")}},
         "Missing key"},
    };
    for (const Case& c : cases) {
        QJsonObject object = minimalObject();
        if (c.value.isUndefined()) {
            object.remove(QLatin1String(c.key));
        } else {
            object.insert(QLatin1String(c.key), c.value);
        }
        const DecodingError error = decodeFailure(object);
        EXPECT_TRUE(error.detail().contains(QLatin1String(c.reason)))
            << c.key << ": " << error.detail().toStdString();
        EXPECT_TRUE(error.detail().contains(QLatin1String(c.key))) << error.detail().toStdString();
        // Every decoding failure shows the same user-facing text, while the detail carries the
        // specifics.
        EXPECT_EQ(error.description(),
                  QStringLiteral("Не удалось прочитать данные: неверный формат."));
    }
}

TEST(AccountJsonTest, WholeDocumentFailsOnOneBadRecordOrBadJson) {
    const QByteArray good = json::encode(fullAccount());
    // One bad record fails the whole array instead of being skipped.
    EXPECT_THROW(json::decode<std::vector<OTPAccount>>("[" + good + R"(,{"id":1}])"),
                 DecodingError);
    // Empty input, invalid JSON, an object or scalar at the top level, and an array holding a
    // non-object all throw DecodingError.
    for (const char* text : {"", "not json", "[", "{}", "[1]", "null", "\"text\""}) {
        EXPECT_THROW(json::decode<std::vector<OTPAccount>>(QByteArray(text)), DecodingError)
            << text;
    }
    // An empty array is valid and decodes to no accounts.
    EXPECT_TRUE(json::decode<std::vector<OTPAccount>>("[]").empty());
}

TEST(AccountJsonTest, DisplayNameAndEquality) {
    OTPAccount account = fullAccount();
    account.label = QStringLiteral(" me ");
    // displayName uses the trimmed issuer when it has non-space text. When the issuer is blank or
    // absent, it falls back to the label untouched, here ' me ' with its spaces.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {QStringLiteral("  GitHub \n"), QStringLiteral("GitHub")},
        {QStringLiteral("   "), QStringLiteral(" me ")},
        {std::nullopt, QStringLiteral(" me ")},
    };
    for (const auto& [issuer, expected] : cases) {
        account.issuer = issuer;
        EXPECT_EQ(account.displayName(), expected);
    }
    OTPAccount other = account;
    EXPECT_EQ(other, account);
    // Equality compares favorite as an optional, so nullopt differs from true.
    other.favorite = std::nullopt;
    EXPECT_NE(other, account);
}

}  // namespace
}  // namespace kestrova
