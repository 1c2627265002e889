/*
 * Converts a RemoteVaultItem to and from a JSON object. Keys are written in alphabetical order,
 * and reading pulls each required or optional field by name through a JsonObjectReader bound to
 * the value and its path.
 */
#include "RemoteVaultItemJson.h"

#include "core/otp/VaultPayloadJson.h"

namespace kestrova {

void JsonCoding<RemoteVaultItem>::write(JsonWriter& writer, const RemoteVaultItem& item) {
    writer.beginObject();
    writer.field("clientId", item.clientId);
    writer.field("createdAt", item.createdAt);
    writer.field("deletedAt", item.deletedAt);
    writer.field("encryptedPayload", item.encryptedPayload);
    // The id is written in the brace-less 36-character form that QUuid prints.
    writer.field("id", item.id.toString(QUuid::WithoutBraces));
    // The payload is a nested record, so its key is written first and its own coding fills the
    // value. An absent payload leaves the key out entirely.
    if (item.payload) {
        writer.key("payload");
        JsonCoding<VaultPayload>::write(writer, *item.payload);
    }
    writer.field("updatedAt", item.updatedAt);
    writer.field("version", item.version);
    writer.endObject();
}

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
