/*
 * Trimming, strict signed decimal parsing and strict UTF-8 decoding for text that arrives from
 * links and backups. Both trimming functions share one scan that differs only in which characters
 * it drops. The parser and the decoder report any bad input as an empty optional and never throw.
 * No function keeps state, so calls may come in any order.
 */
#include "TextRules.h"

#include <QStringDecoder>

#include <limits>

namespace kestrova {

namespace {

bool isWhitespaceOrNewline(QChar c) {
    return c.isSpace();
}

bool isSpaceOrTab(QChar c) {
    // Tab is listed by itself because its Unicode category is a control character, not a space
    // separator, so the category test alone would miss it.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Drops matching characters from the front and then from the back; when every character matches,
// begin meets end and the result is an empty string.
template <class Predicate>
QString trimmedWhere(QStringView text, Predicate drop) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && drop(text[begin])) ++begin;
    while (end > begin && drop(text[end - 1])) --end;
    return text.sliced(begin, end - begin).toString();
}

}  // namespace

QString trimmedOfWhitespaceAndNewlines(QStringView text) {
    return trimmedWhere(text, isWhitespaceOrNewline);
}

QString trimmedOfSpacesAndTabs(QStringView text) {
    return trimmedWhere(text, isSpaceOrTab);
}

std::optional<QString> trimmedUnlessBlank(QStringView text) {
    QString trimmed = trimmedOfWhitespaceAndNewlines(text);
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// For example "-9223372036854775808" gives the qint64 minimum, while "9223372036854775808", "+"
// and "1_0" give no value.
std::optional<qint64> parseSignedDecimal(QStringView text) {
    bool negative = false;
    // Only one sign is removed, so "--5" reaches the digit loop with a '-' and is rejected there.
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty()) return std::nullopt;
    // Accumulate towards the negative side, which holds one value more than the positive one.
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Rejects a digit that would take value*10 - digit below the minimum; the division
        // truncates toward zero, which rounds the negative bound up. For the last digit 8 of the
        // minimum, (min + 8) / 10 is -922337203685477580, which equals value, so it is accepted.
        if (value < (minimum + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // The magnitude 9223372036854775808 fits only as a negative number, so an unsigned or "+"
    // input of that size has no positive value.
    if (value == minimum) return std::nullopt;
    return -value;
}

std::optional<QString> decodeUtf8Strictly(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of the input count as an error instead of
    // being held for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                     QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace kestrova
