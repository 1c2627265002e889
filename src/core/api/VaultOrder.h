#pragma once

#include <QDateTime>
#include <QUuid>

#include <optional>
#include <vector>

#include "json/Json.h"

namespace kestrova {

// The service-side order of the vault: remote item ids, first shown first, and the version
// that guards concurrent writers (a stale version is refused with 409).
struct VaultOrder {
    std::vector<QUuid> itemIds;
    qint64 version = 0;
    std::optional<QDateTime> updatedAt;

    bool operator==(const VaultOrder&) const = default;
};

// Reading only ("itemIds" in any letter case); an upload sends an order body instead.
template <>
struct JsonCoding<VaultOrder> {
    static VaultOrder read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
