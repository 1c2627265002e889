/*
 * Tests IsoDate's parser and writer. parse takes a QString and returns an optional date-time. It
 * accepts only a full date and time with a capital T, a Z or ±hh:mm offset and an optional
 * fraction. writeFormatted fills a caller buffer of maximumFormattedLength bytes and returns the
 * end pointer. It writes whole seconds unless milliseconds precision is requested.
 */
#include <gtest/gtest.h>

#include "core/json/IsoDate.h"

namespace kestrova {
namespace {

QByteArray formatted(const QDateTime& dateTime) {
    char buffer[IsoDate::maximumFormattedLength];
    // The end pointer minus the buffer start is the number of bytes written, which becomes the
    // QByteArray's length.
    return QByteArray(buffer, IsoDate::writeFormatted(buffer, dateTime) - buffer);
}

QDateTime utc(const char* iso) {
    // Dereferences without a check, so it may only be given text that parses.
    return *IsoDate::parse(QString::fromLatin1(iso));
}

TEST(IsoDateTest, Forms) {
    const QDateTime base = utc("2024-05-01T10:20:30Z");
    // Each form is 10:20:30 UTC: 12:20:30 at +02:00 subtracts two hours, and 08:50:30 at −01:30
    // adds an hour and a half. Fractions of up to nine digits are accepted.
    for (const char* text : {"2024-05-01T10:20:30.123Z", "2024-05-01T12:20:30+02:00",
                             "2024-05-01T08:50:30.9-01:30", "2024-05-01T10:20:30.123456789Z"}) {
        const auto parsed = IsoDate::parse(QString::fromLatin1(text));
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->toSecsSinceEpoch(), base.toSecsSinceEpoch()) << text;
    }
    for (const char* text :
         {"2024-05-01", "2024-05-01 10:20:30", "2024-05-01T10:20:30", "2024-13-01T10:20:30Z",
          "2023-02-29T10:20:30Z", "2024-05-01T24:00:00Z", "2024-05-01T10:20:30.Z",
          "2024-05-01T10:20:30+0200", "2024-5-01T10:20:30Z", "2024-05-01t10:20:30z",
          "2024-05-01T10:20:30Z ", "+2024-05-01T10:20:30Z"}) {
        EXPECT_FALSE(IsoDate::parse(QString::fromLatin1(text))) << text;
    }
    EXPECT_TRUE(IsoDate::parse(QString::fromLatin1("2024-02-29T23:59:59Z")));
    // 999 ms is dropped, not rounded up to the next second.
    EXPECT_EQ(formatted(QDateTime::fromMSecsSinceEpoch(1714558830999, Qt::UTC)),
              QByteArray("2024-05-01T10:20:30Z"));
    // −1 ms floors to the previous second rather than truncating toward the epoch.
    EXPECT_EQ(formatted(QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC)),
              QByteArray("1969-12-31T23:59:59Z"));
    EXPECT_EQ(formatted(utc("2024-05-01T12:20:30+02:00")), QByteArray("2024-05-01T10:20:30Z"));
}

// The service's precision: the milliseconds survive a write and a read, negative instants too.
TEST(IsoDateTest, MillisecondPrecisionKeepsTheMilliseconds) {
    const struct {
        qint64 ms;
        const char* text;
    } cases[] = {{1714558830999, "2024-05-01T10:20:30.999Z"},
                 {1714558830000, "2024-05-01T10:20:30.000Z"},
                 {1714558830007, "2024-05-01T10:20:30.007Z"},
                 {-1, "1969-12-31T23:59:59.999Z"}};
    // Each text is also parsed back, and its milliseconds must match exactly, including before the
    // epoch.
    for (const auto& c : cases) {
        char buffer[IsoDate::maximumFormattedLength];
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(c.ms, Qt::UTC);
        const QByteArray text(
            buffer,
            IsoDate::writeFormatted(buffer, date, IsoDate::Precision::milliseconds) - buffer);
        EXPECT_EQ(text, QByteArray(c.text));
        EXPECT_EQ(IsoDate::parse(QString::fromLatin1(text))->toMSecsSinceEpoch(), c.ms);
    }
}

}  // namespace
}  // namespace kestrova
