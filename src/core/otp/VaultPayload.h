#pragma once

#include <QString>

#include <optional>

#include "core/otp/OTPAlgorithm.h"

namespace kestrova {

// The plaintext content of one authenticator entry as it travels to and from the sync service.
// What this client sends always carries the secret and the sort order; what it receives may
// lack either.
struct VaultPayload {
    std::optional<QString> issuer;
    QString label;
    std::optional<QString> secretBase32;
    OTPAlgorithm algorithm = OTPAlgorithm::SHA1;
    qint64 digits = 6;
    qint64 periodSeconds = 30;
    std::optional<qint64> sortOrder;

    bool operator==(const VaultPayload&) const = default;
};

}  // namespace kestrova
