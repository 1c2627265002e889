#pragma once

#include "core/api/VaultOrder.h"
#include "core/json/Json.h"

namespace kestrova {

// "itemIds" read in any letter case and written in lower case; "updatedAt" optional. The client
// reads it (an upload sends an order body instead); the service writes it.
template <>
struct JsonCoding<VaultOrder> {
    static void write(JsonWriter& writer, const VaultOrder& order);
    static VaultOrder read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
