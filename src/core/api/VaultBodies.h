#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "core/api/RemoteVaultItem.h"
#include "core/catalog/SetupGuide.h"
#include "core/otp/VaultPayload.h"

namespace kestrova {

// The request and answer records of the vault and guide endpoints.

// clientId is the local account id, canonical and upper case.
struct CreateItemBody {
    QString clientId;
    VaultPayload payload;
    qint64 version = 1;

    bool operator==(const CreateItemBody&) const = default;
};

// deletedAt is left out when the account has none.
struct UpdateItemBody {
    VaultPayload payload;
    qint64 version = 1;
    std::optional<QDateTime> deletedAt;

    bool operator==(const UpdateItemBody&) const = default;
};

// itemIds are canonical lower-case UUID strings.
struct OrderBody {
    std::vector<QString> itemIds;
    qint64 version = 0;

    bool operator==(const OrderBody&) const = default;
};

struct ItemsResponse {
    std::vector<RemoteVaultItem> items;

    bool operator==(const ItemsResponse&) const = default;
};

struct GuidesResponse {
    std::vector<SetupGuide> guides;

    bool operator==(const GuidesResponse&) const = default;
};

}  // namespace kestrova
