#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QStringView>

#include <optional>

namespace kestrova::IsoDate {

// ISO 8601 internet date-time: YYYY-MM-DDThh:mm:ss, an optional fraction of one or more
// digits, then "Z" or ±hh:mm. Nothing else is accepted. Milliseconds are kept.
std::optional<QDateTime> parse(QStringView text);

// YYYY-MM-DDThh:mm:ssZ in UTC, the fraction of a second dropped (rounded down).
QByteArray format(const QDateTime& dateTime);
// Writes the formatted date at `out` (20 bytes for years 0…9999) and returns the end; years
// outside that range take more digits or a sign, up to maximumFormattedLength.
inline constexpr int maximumFormattedLength = 40;
char* writeFormatted(char* out, const QDateTime& dateTime);

}  // namespace kestrova::IsoDate
