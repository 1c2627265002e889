#include "VaultBodiesJson.h"

#include "api/RemoteVaultItemJson.h"
#include "catalog/SetupGuideJson.h"
#include "otp/VaultPayloadJson.h"

namespace kestrova {

void JsonCoding<CreateItemBody>::write(JsonWriter& writer, const CreateItemBody& body) {
    writer.beginObject();
    writer.field("clientId", body.clientId);
    writer.key("payload");
    JsonCoding<VaultPayload>::write(writer, body.payload);
    writer.field("version", body.version);
    writer.endObject();
}

void JsonCoding<UpdateItemBody>::write(JsonWriter& writer, const UpdateItemBody& body) {
    writer.beginObject();
    writer.field("deletedAt", body.deletedAt);
    writer.key("payload");
    JsonCoding<VaultPayload>::write(writer, body.payload);
    writer.field("version", body.version);
    writer.endObject();
}

void JsonCoding<OrderBody>::write(JsonWriter& writer, const OrderBody& body) {
    writer.beginObject();
    writer.key("itemIds");
    writer.beginArray();
    for (const QString& id : body.itemIds) writer.value(id);
    writer.endArray();
    writer.field("version", body.version);
    writer.endObject();
}

ItemsResponse JsonCoding<ItemsResponse>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    return ItemsResponse{object.record<std::vector<RemoteVaultItem>>("items")};
}

GuidesResponse JsonCoding<GuidesResponse>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    return GuidesResponse{object.record<std::vector<SetupGuide>>("guides")};
}

}  // namespace kestrova
