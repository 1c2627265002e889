#pragma once

#include <QDateTime>
#include <QUuid>

#include <optional>
#include <vector>

namespace kestrova {

// The service-side order of the vault: remote item ids, first shown first, and the version
// that guards concurrent writers (a stale version is refused with 409).
struct VaultOrder {
    std::vector<QUuid> itemIds;
    qint64 version = 0;
    std::optional<QDateTime> updatedAt;

    bool operator==(const VaultOrder&) const = default;
};

}  // namespace kestrova
