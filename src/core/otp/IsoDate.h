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
void appendFormatted(QByteArray& out, const QDateTime& dateTime);

}  // namespace kestrova::IsoDate
