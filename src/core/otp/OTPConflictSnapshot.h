#pragma once

#include <QDateTime>

#include "core/otp/VaultPayload.h"

namespace kestrova {

// The service's version of an account, held while a conflict is open: the item's content (its
// position aside) with the version and time the service gave it.
struct OTPConflictSnapshot {
    VaultPayload payload;
    qint64 version = 1;
    QDateTime updatedAt;

    bool operator==(const OTPConflictSnapshot&) const = default;
};

}  // namespace kestrova
