/*
 * Tests UUID decoding through both reading entry points: a field read with JsonObjectReader and a
 * lone value read with JsonRead::uuid. The two must agree. They accept only the 36-character
 * hyphenated form in any letter case, and otherwise throw DecodingError. The error carries a
 * coding path such as item.id, built from the object's path and the key.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "core/json/JsonReader.h"

namespace kestrova {
namespace {

// Reads `text` both ways a record coder can: a field of an object and a lone value.
std::optional<QUuid> readUuid(const QString& text) {
    const QJsonObject object{{QStringLiteral("id"), text}};
    std::optional<QUuid> asField;
    try {
        // On rejection asField stays nullopt, and the error's reason text and path are checked
        // here.
        asField = JsonObjectReader(object, QStringLiteral("item")).uuid("id");
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.reason(),
                  QStringLiteral("Attempted to decode UUID from invalid UUID string"));
        EXPECT_EQ(error.codingPath(), QStringLiteral("item.id"));
    }
    std::optional<QUuid> asValue;
    try {
        asValue = JsonRead::uuid(QJsonValue(text), QStringLiteral("ids[2]"));
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.codingPath(), QStringLiteral("ids[2]"));
    }
    // The two paths must agree on every input, accepted or refused.
    EXPECT_EQ(asField, asValue);
    return asField;
}

TEST(JsonReaderTest, UuidIsTheHyphenatedFormInAnyLetterCase) {
    // The expected value is built from its numeric parts, so the check does not rely on QUuid's
    // own string parsing.
    const QUuid expected(0x6f1c2a4e, 0x8b3d, 0x4c5e, 0x9f, 0x7a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f,
                         0x60);
    for (const char* text :
         {"6f1c2a4e-8b3d-4c5e-9f7a-1b2c3d4e5f60", "6F1C2A4E-8B3D-4C5E-9F7A-1B2C3D4E5F60",
          "6F1c2A4e-8B3d-4c5E-9f7A-1B2C3D4E5f60"}) {
        EXPECT_EQ(readUuid(QString::fromLatin1(text)), expected) << text;
    }
    EXPECT_EQ(readUuid(QStringLiteral("00000000-0000-0000-0000-000000000000")), QUuid());
    EXPECT_EQ(readUuid(QStringLiteral("FFFFFFFF-ffff-FFFF-ffff-FFFFFFFFFFFF")),
              QUuid(0xffffffff, 0xffff, 0xffff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff));

    // The refused inputs cover braces, missing or misplaced hyphens, lengths one short or one
    // long, surrounding spaces, non-hex characters (including non-ASCII ones), a leading sign and
    // a null string.
    const QString refused[] = {
        QString(),
        QStringLiteral("not-a-uuid"),
        QStringLiteral("{6F1C2A4E-8B3D-4C5E-9F7A-1B2C3D4E5F60}"),
        QStringLiteral("6F1C2A4E8B3D4C5E9F7A1B2C3D4E5F60"),
        QStringLiteral("6F1C2A4E-8B3D-4C5E-9F7A-1B2C3D4E5F6"),
        QStringLiteral("6F1C2A4E-8B3D-4C5E-9F7A-1B2C3D4E5F600"),
        QStringLiteral("6F1C2A4E-8B3D-4C5E-9F7A-1B2C3D4E5F60 "),
        QStringLiteral(" 6F1C2A4E-8B3D-4C5E-9F7A-1B2C3D4E5F6"),
        QStringLiteral("6F1C2A4E8-B3D-4C5E-9F7A-1B2C3D4E5F60"),
        QStringLiteral("6F1C2A4E_8B3D_4C5E_9F7A_1B2C3D4E5F60"),
        QStringLiteral("6F1C2A4E-8B3D-4C5E-9F7A-1B2C3D4E5F6G"),
        QStringLiteral("+F1C2A4E-8B3D-4C5E-9F7A-1B2C3D4E5F60"),
        QStringLiteral("6F1C2A4E-8B3D-4C5E-9F7A-1B2C3D4E5F6１"),  // a full-width digit
        QStringLiteral("6F1C2A4E-8B3D-4C5E-9F7A-1B2C3D4E5F6é"),
        QStringLiteral("0000000-00000-0000-0000-000000000000"),
    };
    // Printing the text names the refused input that was wrongly accepted.
    for (const QString& text : refused) {
        EXPECT_EQ(readUuid(text), std::nullopt) << text.toStdString();
    }
}

}  // namespace
}  // namespace kestrova
