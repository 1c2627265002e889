#pragma once

#include "core/api/RemoteVaultItem.h"
#include "core/json/Json.h"

namespace kestrova {

// "id" in any letter case, "encryptedPayload", "version", "createdAt" and "updatedAt" required;
// "clientId", "payload" and "deletedAt" optional. The client only reads it; the service writes
// it, the id in lower case as every id it sends.
template <>
struct JsonCoding<RemoteVaultItem> {
    static void write(JsonWriter& writer, const RemoteVaultItem& item);
    static RemoteVaultItem read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
