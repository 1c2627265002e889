#pragma once

#include <QString>

#include <optional>

namespace kestrova::server {

// One row of vault_items: an item as the service keeps it, its payload sealed.
struct StoredItem {
    QString id;  // lower-case UUID text
    std::optional<QString> clientId;
    QString encryptedPayload;
    qint64 version = 1;
    std::optional<qint64> deletedMs;
    qint64 createdMs = 0;
    qint64 updatedMs = 0;
};

}  // namespace kestrova::server
