/*
 * Encodes and decodes the vault request bodies and the item and guide listings as JSON objects.
 * Writers emit keys in alphabetical order and delegate nested records to their own codings:
 * VaultPayload, and vectors of RemoteVaultItem and SetupGuide. Readers wrap the value in a
 * JsonObjectReader and pull each field by name, so one missing or mistyped field aborts the whole
 * read.
 */
#include "VaultBodiesJson.h"

#include "core/api/RemoteVaultItemJson.h"
#include "core/catalog/SetupGuideJson.h"
#include "core/otp/VaultPayloadJson.h"

namespace kestrova {

void JsonCoding<CreateItemBody>::write(JsonWriter& writer, const CreateItemBody& body) {
    writer.beginObject();
    writer.field("clientId", body.clientId);
    // A nested record is written by naming the key first and then letting the payload's coding
    // write the value in its place.
    writer.key("payload");
    JsonCoding<VaultPayload>::write(writer, body.payload);
    writer.field("version", body.version);
    writer.endObject();
}

void JsonCoding<UpdateItemBody>::write(JsonWriter& writer, const UpdateItemBody& body) {
    writer.beginObject();
    // deletedAt comes first to keep the keys alphabetical; like the other optional fields, it is
    // left out when empty.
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
    // Ids are written exactly as held, so keeping them in canonical lower case is up to whoever
    // builds the body.
    for (const QString& id : body.itemIds) writer.value(id);
    writer.endArray();
    writer.field("version", body.version);
    writer.endObject();
}

CreateItemBody JsonCoding<CreateItemBody>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    CreateItemBody body;
    body.clientId = object.string("clientId");
    body.payload = object.record<VaultPayload>("payload");
    body.version = object.integer("version");
    return body;
}

UpdateItemBody JsonCoding<UpdateItemBody>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    UpdateItemBody body;
    body.payload = object.record<VaultPayload>("payload");
    body.version = object.integer("version");
    body.deletedAt = object.optionalDate("deletedAt");
    return body;
}

OrderBody JsonCoding<OrderBody>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    OrderBody body;
    // itemIds is read by hand rather than through the reader, so that each element is checked as a
    // UUID under its own index path.
    const QString idsPath = JsonRead::childPath(path, "itemIds");
    const QJsonArray ids =
        JsonRead::array(object.object().value(QLatin1String("itemIds")), idsPath);
    // The reserve only sizes the vector; an element that fails to parse still throws partway
    // through the loop.
    body.itemIds.reserve(static_cast<std::size_t>(ids.size()));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QUuid id = JsonRead::uuid(ids.at(i), JsonRead::indexPath(idsPath, i));
        // Re-serialising the parsed UUID canonicalises it: an upper-case id in the input is stored
        // in lower case without braces, and a malformed one throws at its index.
        body.itemIds.push_back(id.toString(QUuid::WithoutBraces));
    }
    body.version = object.integer("version");
    return body;
}

void JsonCoding<ItemsResponse>::write(JsonWriter& writer, const ItemsResponse& response) {
    writer.beginObject();
    writer.key("items");
    JsonCoding<std::vector<RemoteVaultItem>>::write(writer, response.items);
    writer.endObject();
}

void JsonCoding<GuidesResponse>::write(JsonWriter& writer, const GuidesResponse& response) {
    writer.beginObject();
    writer.key("guides");
    JsonCoding<std::vector<SetupGuide>>::write(writer, response.guides);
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
