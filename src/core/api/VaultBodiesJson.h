#pragma once

#include "api/VaultBodies.h"
#include "json/Json.h"

namespace kestrova {

template <>
struct JsonCoding<CreateItemBody> {
    static void write(JsonWriter& writer, const CreateItemBody& body);
};
template <>
struct JsonCoding<UpdateItemBody> {
    static void write(JsonWriter& writer, const UpdateItemBody& body);
};
template <>
struct JsonCoding<OrderBody> {
    static void write(JsonWriter& writer, const OrderBody& body);
};
// "items" required (may be empty); one bad item fails the whole listing.
template <>
struct JsonCoding<ItemsResponse> {
    static ItemsResponse read(const QJsonValue& value, const QString& path);
};
// "guides" required; one bad guide fails the whole listing.
template <>
struct JsonCoding<GuidesResponse> {
    static GuidesResponse read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
