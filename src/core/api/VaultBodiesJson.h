#pragma once

#include "core/api/VaultBodies.h"
#include "core/json/Json.h"

namespace kestrova {

// The client writes the request bodies and reads the answers; the service the other way round,
// through the same coding. Reading is as strict as the client is with the service's records.

// "clientId", "payload" and "version" required.
template <>
struct JsonCoding<CreateItemBody> {
    static void write(JsonWriter& writer, const CreateItemBody& body);
    static CreateItemBody read(const QJsonValue& value, const QString& path);
};
// "payload" and "version" required; "deletedAt" optional.
template <>
struct JsonCoding<UpdateItemBody> {
    static void write(JsonWriter& writer, const UpdateItemBody& body);
    static UpdateItemBody read(const QJsonValue& value, const QString& path);
};
// "itemIds" (UUIDs, read in any letter case and kept in canonical lower case) and "version"
// required.
template <>
struct JsonCoding<OrderBody> {
    static void write(JsonWriter& writer, const OrderBody& body);
    static OrderBody read(const QJsonValue& value, const QString& path);
};
// "items" required (may be empty); one bad item fails the whole listing.
template <>
struct JsonCoding<ItemsResponse> {
    static void write(JsonWriter& writer, const ItemsResponse& response);
    static ItemsResponse read(const QJsonValue& value, const QString& path);
};
// "guides" required; one bad guide fails the whole listing.
template <>
struct JsonCoding<GuidesResponse> {
    static void write(JsonWriter& writer, const GuidesResponse& response);
    static GuidesResponse read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
