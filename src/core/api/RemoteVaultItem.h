#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

#include "core/otp/VaultPayload.h"

namespace kestrova {

// One vault item as the service stores it; received only. encryptedPayload is the service's
// own form of the item: required on the wire, never read or sent by this client.
struct RemoteVaultItem {
    QUuid id;
    std::optional<QString> clientId;
    QString encryptedPayload;
    std::optional<VaultPayload> payload;
    qint64 version = 1;
    std::optional<QDateTime> deletedAt;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const RemoteVaultItem&) const = default;
};

}  // namespace kestrova
