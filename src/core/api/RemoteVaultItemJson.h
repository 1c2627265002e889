#pragma once

#include "api/RemoteVaultItem.h"
#include "json/Json.h"

namespace kestrova {

// Reading only: "id" in any letter case, "encryptedPayload", "version", "createdAt" and
// "updatedAt" required; "clientId", "payload" and "deletedAt" optional.
template <>
struct JsonCoding<RemoteVaultItem> {
    static RemoteVaultItem read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
