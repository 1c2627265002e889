#pragma once

#include <QDateTime>
#include <QStringView>

#include <optional>

namespace kestrova::IsoDate {

// ISO 8601 internet date-time: YYYY-MM-DDThh:mm:ss, an optional fraction of one or more
// digits, then "Z" or ±hh:mm. Nothing else is accepted. Milliseconds are kept.
std::optional<QDateTime> parse(QStringView text);

// Writes YYYY-MM-DDThh:mm:ssZ in UTC at `out`, the fraction of a second dropped (rounded down),
// and returns the end: 20 bytes for years 0…9999; years outside that range take more digits or a
// sign, up to maximumFormattedLength.
inline constexpr int maximumFormattedLength = 40;
char* writeFormatted(char* out, const QDateTime& dateTime);

}  // namespace kestrova::IsoDate
