/*
 * Converts between the strict internet date-time text and UTC QDateTime values. parse reads the
 * date and time at fixed positions, then an optional fraction and a required zone, checks every
 * field's range, and turns the civil date into days since 1970 before applying the offset.
 * writeFormatted goes the other way: it floor-divides epoch milliseconds into days and second of
 * day, then turns the days back into a civil date. The two day conversions are inverses of each
 * other over the proleptic Gregorian calendar.
 */
#include "IsoDate.h"

namespace kestrova::IsoDate {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
qint64 daysFromCivil(qint64 year, unsigned month, unsigned day) {
    // Years are counted from March, so the leap day falls last in the year and January and
    // February belong to the year before. For 1970-01-01: year becomes 1969, era 4, yearOfEra 369,
    // dayOfYear 306, dayOfEra 135080, and 4 × 146097 + 135080 − 719468 gives 0.
    year -= month <= 2;
    // Floor division into 400-year eras of 146097 days, so negative years fall into the era below
    // instead of being rounded toward zero.
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // March is month 0 here; (153 × m + 2) / 5 counts the days before month m, e.g. 306 for
    // January (m = 10).
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<qint64>(dayOfEra) - 719468;
}

struct Civil {
    qint64 year;
    unsigned month;
    unsigned day;
};

Civil civilFromDays(qint64 days) {
    days += 719468;
    // The same floor division; adding 719468 moves the origin to 0000-03-01, the start of an era.
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // The subtracted quotients remove the leap days, so the division by 365 gives the year within
    // the era.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // mp 10 and 11 are January and February, which belong to the next civil year, hence + (month
    // <= 2). Day 0 gives back 1970-01-01.
    return {static_cast<qint64>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

bool isLeapYear(qint64 year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth(qint64 year, unsigned month) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month is 1…12 here; parse checks the range before it calls this.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Reads exactly `count` ASCII digits at `pos`.
bool digits(QStringView text, qsizetype pos, int count, int& value) {
    // Fails when the text is too short or a character is not an ASCII digit; value is then partly
    // written, and callers stop at the failure.
    if (pos + count > text.size()) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// A position past the end is a mismatch, so parts at the end of the text need no separate length
// check.
bool at(QStringView text, qsizetype pos, char16_t expected) {
    return pos < text.size() && text[pos].unicode() == expected;
}

char* writeTwoDigits(char* out, qint64 value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

char* writeDigits(char* out, qint64 value, int width) {
    // Fast path for a four-digit year. Otherwise the sign comes first and the digits are padded to
    // width: year 12345 writes 12345, year −1 writes -0001, and milliseconds 7 at width 3 write
    // 007.
    if (width == 4 && value >= 0 && value <= 9999) {
        out = writeTwoDigits(out, value / 100);
        return writeTwoDigits(out, value % 100);
    }
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    // Digits are collected least significant first and written out in reverse; 24 bytes exceed the
    // 19 digits of a 64-bit value.
    char buffer[24];
    int length = 0;
    do {
        buffer[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = length; i < width; ++i) *out++ = '0';
    while (length > 0) *out++ = buffer[--length];
    return out;
}

}  // namespace

std::optional<QDateTime> parse(QStringView text) {
    int year, month, day, hour, minute, second;
    // Positions 0 to 18 are fixed: a four-digit year, then two-digit fields with their separators.
    // Shorter text or any other layout fails here.
    if (!digits(text, 0, 4, year) || !at(text, 4, u'-') || !digits(text, 5, 2, month) ||
        !at(text, 7, u'-') || !digits(text, 8, 2, day) || !at(text, 10, u'T') ||
        !digits(text, 11, 2, hour) || !at(text, 13, u':') || !digits(text, 14, 2, minute) ||
        !at(text, 16, u':') || !digits(text, 17, 2, second)) {
        return std::nullopt;
    }
    // Ranges are checked after the shape. The year decides whether February has 29 days, so
    // 2023-02-29 fails and 2024-02-29 passes; second 60 is refused.
    if (month < 1 || month > 12 || day < 1 ||
        static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month)) || hour > 23 ||
        minute > 59 || second > 59) {
        return std::nullopt;
    }

    qsizetype pos = 19;
    int milliseconds = 0;
    if (at(text, pos, u'.')) {
        ++pos;
        const qsizetype fractionStart = pos;
        // Digit weights run 100, 10, 1 and then 0, so digits after the third are read but dropped:
        // .1234 gives 123 ms and .5 gives 500.
        int scale = 100;
        while (pos < text.size() && text[pos].unicode() >= '0' && text[pos].unicode() <= '9') {
            milliseconds += (text[pos].unicode() - '0') * scale;
            scale /= 10;
            ++pos;
        }
        // A dot with no digit after it is refused.
        if (pos == fractionStart) return std::nullopt;
    }

    qint64 offsetSeconds = 0;
    if (at(text, pos, u'Z')) {
        ++pos;
    } else if (at(text, pos, u'+') || at(text, pos, u'-')) {
        const int sign = at(text, pos, u'-') ? -1 : 1;
        int offsetHours, offsetMinutes;
        // The offset must be exactly ±hh:mm; +0530 and +05 fail.
        if (!digits(text, pos + 1, 2, offsetHours) || !at(text, pos + 3, u':') ||
            !digits(text, pos + 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        // The offset is subtracted below to reach UTC: 12:00:00+05:30 gives 19800 seconds and
        // becomes 06:30:00Z.
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    // Any character after the zone is refused.
    if (pos != text.size()) return std::nullopt;

    const qint64 days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // Local seconds since the epoch minus the offset give UTC; the milliseconds are added last.
    const qint64 seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + milliseconds, Qt::UTC);
}

char* writeFormatted(char* out, const QDateTime& dateTime, Precision precision) {
    const qint64 milliseconds = dateTime.toMSecsSinceEpoch();
    qint64 seconds = milliseconds / 1000;
    // C++ division truncates toward zero, so a negative remainder is moved into the second before:
    // −1 ms becomes second −1 and millisecond 999.
    qint64 millisecondOfSecond = milliseconds % 1000;
    if (millisecondOfSecond < 0) {
        --seconds;
        millisecondOfSecond += 1000;
    }
    qint64 days = seconds / 86400;
    qint64 secondOfDay = seconds % 86400;
    // The same floor correction per day: second −1 becomes day −1 at second 86399, written
    // 1969-12-31T23:59:59.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const Civil civil = civilFromDays(days);
    // Width 4 pads small years to four digits; other years get the extra digits or the sign that
    // writeDigits adds.
    out = writeDigits(out, civil.year, 4);
    *out++ = '-';
    out = writeTwoDigits(out, civil.month);
    *out++ = '-';
    out = writeTwoDigits(out, civil.day);
    *out++ = 'T';
    out = writeTwoDigits(out, secondOfDay / 3600);
    *out++ = ':';
    out = writeTwoDigits(out, secondOfDay / 60 % 60);
    *out++ = ':';
    out = writeTwoDigits(out, secondOfDay % 60);
    if (precision == Precision::milliseconds) {
        *out++ = '.';
        // millisecondOfSecond is 0…999 after the correction above, so it always takes three
        // digits: 5 writes .005.
        out = writeDigits(out, millisecondOfSecond, 3);
    }
    *out++ = 'Z';
    return out;
}

}  // namespace kestrova::IsoDate
