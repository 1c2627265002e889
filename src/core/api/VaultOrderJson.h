#pragma once

#include "api/VaultOrder.h"
#include "json/Json.h"

namespace kestrova {

// Reading only ("itemIds" in any letter case); an upload sends an order body instead.
template <>
struct JsonCoding<VaultOrder> {
    static VaultOrder read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
