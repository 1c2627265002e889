/*
 * Checks that SettingsPreferences values reach the INI file and survive a restart. Every write
 * goes through a short-lived object and every read through reopened(), so nothing can come from a
 * cache in memory. writeRaw plants values of a foreign type through plain QSettings on the same
 * file, and each typed getter must then answer "absent" instead of converting them.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

#include "app/platform/SettingsPreferences.h"

namespace kestrova {
namespace {

const QString biometrics = QStringLiteral("kestrova.lock.biometrics");
const QString cursor = QStringLiteral("kestrova.sync.cursor.me@example.org");

// Every value is read back by a new object on the same file, as at the next start.
class SettingsPreferencesTest : public ::testing::Test {
protected:
    SettingsPreferences reopened() const { return SettingsPreferences(path); }
    // The QSettings destructor writes the value to the file before the next reopened() reads it.
    void writeRaw(const QString& key, const QVariant& value) const {
        QSettings raw(path, QSettings::IniFormat);
        raw.setValue(key, value);
    }

    QTemporaryDir temporary;
    QString path = temporary.filePath(QStringLiteral("Kestrova.conf"));
};

// Only a stored true boolean reads as true; an absent key reads as false.
TEST_F(SettingsPreferencesTest, BooleansSurviveARestartAndAnythingElseCountsAsFalse) {
    EXPECT_FALSE(reopened().boolValue(biometrics)) << "absent";
    SettingsPreferences(path).setBool(biometrics, true);
    EXPECT_TRUE(reopened().boolValue(biometrics));
    SettingsPreferences(path).setBool(biometrics, false);
    EXPECT_FALSE(reopened().boolValue(biometrics));

    // Values that QVariant could convert to true, such as "yes", 1 or "TRUE", must still read as
    // false.
    for (const QVariant& other :
         {QVariant(QStringLiteral("yes")), QVariant(1), QVariant(QStringLiteral("TRUE"))}) {
        writeRaw(biometrics, other);
        EXPECT_FALSE(reopened().boolValue(biometrics)) << other.toString().toStdString();
    }
}

TEST_F(SettingsPreferencesTest, DatesSurviveARestartInUTCAndOnlyDatesReadBack) {
    // QDateTime equality compares instants, so the Moscow time must equal what is read back while
    // its time spec becomes UTC.
    const QDateTime moscow(QDate(2025, 3, 9), QTime(14, 30, 5, 250),
                           QTimeZone(QByteArrayLiteral("Europe/Moscow")));
    SettingsPreferences(path).setDate(cursor, moscow);
    const auto read = reopened().date(cursor);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, moscow);
    EXPECT_EQ(read->timeSpec(), Qt::UTC);

    // An ISO string for the same instant is not a stored date and gives nullopt.
    writeRaw(cursor, QStringLiteral("2025-03-09T11:30:05Z"));
    EXPECT_EQ(reopened().date(cursor), std::nullopt);
    SettingsPreferences(path).remove(cursor);
    EXPECT_EQ(reopened().date(cursor), std::nullopt);
}

TEST_F(SettingsPreferencesTest, BytesSurviveARestartAndOnlyBytesReadBack) {
    const QString geometry = QStringLiteral("kestrova.window.geometry");
    EXPECT_TRUE(reopened().bytes(geometry).isEmpty()) << "absent";
    // The explicit size keeps the bytes that follow the embedded zero byte.
    const QByteArray stored("\x01\xd9\xd0\xcb\x00\x03=text", 12);
    SettingsPreferences(path).setBytes(geometry, stored);
    EXPECT_EQ(reopened().bytes(geometry), stored);

    // An integer under the key reads back as empty bytes, just like an absent key.
    writeRaw(geometry, 42);
    EXPECT_TRUE(reopened().bytes(geometry).isEmpty());
}

}  // namespace
}  // namespace kestrova
