#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "otp/OTPAlgorithm.h"

namespace kestrova {

// The service's version of an account, held while a conflict is open.
struct OTPConflictSnapshot {
    std::optional<QString> issuer;
    QString label;
    std::optional<QString> secretBase32;
    OTPAlgorithm algorithm = OTPAlgorithm::SHA1;
    qint64 digits = 6;
    qint64 periodSeconds = 30;
    qint64 version = 1;
    QDateTime updatedAt;

    bool operator==(const OTPConflictSnapshot&) const = default;
};

}  // namespace kestrova
