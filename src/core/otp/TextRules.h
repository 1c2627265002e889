#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace kestrova {

// Small text rules shared by the link parser and the backup reader.

// The text trimmed of white space and line breaks (Unicode separators, tab, LF, VT, FF, CR, NEL).
QString trimmedOfWhitespaceAndNewlines(QStringView text);

// The text trimmed of spaces and tabs only (Unicode space separators and tab): line breaks stay.
QString trimmedOfSpacesAndTabs(QStringView text);

// The text trimmed of white space and line breaks, or no value when nothing remains.
std::optional<QString> trimmedUnlessBlank(QStringView text);

// An optional "+" or "-" followed by at least one ASCII digit and nothing else, within the
// signed 64-bit range; no value otherwise.
std::optional<qint64> parseSignedDecimal(QStringView text);

// The text of exactly valid UTF-8 bytes (no overlong forms, surrogates or truncated sequences);
// no value otherwise. A leading byte-order mark is kept as a character.
std::optional<QString> decodeUtf8Strictly(const QByteArray& bytes);

}  // namespace kestrova
