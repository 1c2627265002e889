#pragma once

#include <QDateTime>
#include <QStringView>

#include <optional>

namespace kestrova::IsoDate {

// ISO 8601 internet date-time: YYYY-MM-DDThh:mm:ss, an optional fraction of one or more
// digits, then "Z" or ±hh:mm. Nothing else is accepted. Milliseconds are kept.
std::optional<QDateTime> parse(QStringView text);

// How much of a second a written date keeps. The client's own records keep whole seconds; the
// sync service writes milliseconds, since its change times are compared to the millisecond.
enum class Precision : unsigned char { seconds, milliseconds };

// Writes YYYY-MM-DDThh:mm:ssZ (or YYYY-MM-DDThh:mm:ss.sssZ) in UTC at `out`, the rest of the
// second dropped (rounded down), and returns the end: 20 (24) bytes for years 0…9999; years
// outside that range take more digits or a sign, up to maximumFormattedLength.
inline constexpr int maximumFormattedLength = 40;
char* writeFormatted(char* out, const QDateTime& dateTime,
                     Precision precision = Precision::seconds);

}  // namespace kestrova::IsoDate
