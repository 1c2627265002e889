#pragma once

#include <QDateTime>
#include <QString>

#include "core/otp/OTPAlgorithm.h"

namespace kestrova::TOTPGenerator {

// The code (RFC 6238 over the RFC 4226 truncation) for `time`: exactly `digits` decimal digits.
// Checks digits (6…10), then the period (≥ 1), then the instant (not before 1970), then decodes
// the secret. Throws TOTPError or Base32Error.
QString generate(const QString& secretBase32, const QDateTime& time, OTPAlgorithm algorithm,
                 qint64 digits, qint64 periodSeconds);

// Whole seconds until the current period ends: 1…period at or after the epoch, 0 for a period < 1.
qint64 secondsRemaining(const QDateTime& time, qint64 periodSeconds);

}  // namespace kestrova::TOTPGenerator
