#pragma once

#include "core/json/Json.h"
#include "core/otp/VaultPayload.h"

namespace kestrova {

// "label", "algorithm" (its exact name), "digits" and "periodSeconds" required; "issuer",
// "secretBase32" and "sortOrder" left out when absent.
template <>
struct JsonCoding<VaultPayload> {
    static void write(JsonWriter& writer, const VaultPayload& payload);
    static VaultPayload read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
