#include "RemoteVaultItemJson.h"

#include "otp/VaultPayloadJson.h"

namespace kestrova {

RemoteVaultItem JsonCoding<RemoteVaultItem>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    RemoteVaultItem item;
    item.id = object.uuid("id");
    item.clientId = object.optionalString("clientId");
    item.encryptedPayload = object.string("encryptedPayload");
    item.payload = object.optionalRecord<VaultPayload>("payload");
    item.version = object.integer("version");
    item.deletedAt = object.optionalDate("deletedAt");
    item.createdAt = object.date("createdAt");
    item.updatedAt = object.date("updatedAt");
    return item;
}

}  // namespace kestrova
