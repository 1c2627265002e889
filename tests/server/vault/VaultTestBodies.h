#pragma once

#include "core/api/RemoteVaultItemJson.h"
#include "core/api/VaultBodiesJson.h"
#include "core/api/VaultOrderJson.h"
#include "http/HttpResponse.h"

namespace kestrova::test {

// Bodies as the client writes them, answers as the client reads them: the service is checked
// through the client's own coding.
inline VaultPayload vaultPayload(const char* label,
                                 const QString& secret = QStringLiteral("JBSWY3DPEHPK3PXP")) {
    return VaultPayload{
        QStringLiteral("GitHub"), QString::fromUtf8(label), secret, OTPAlgorithm::SHA1, 6, 30, 0};
}

inline QByteArray createBody(const QString& clientId, const char* label,
                             const QString& secret = QStringLiteral("JBSWY3DPEHPK3PXP")) {
    return json::encode(CreateItemBody{clientId, vaultPayload(label, secret), 1});
}

// The update sends no secret, as a payload received without one would be sent back.
inline QByteArray updateBody(const char* label, qint64 version,
                             std::optional<QDateTime> deletedAt = std::nullopt) {
    VaultPayload payload = vaultPayload(label);
    payload.secretBase32.reset();
    return json::encode(UpdateItemBody{payload, version, deletedAt});
}

inline QByteArray orderBody(const std::vector<QUuid>& ids, qint64 version) {
    OrderBody body{{}, version};
    for (const QUuid& id : ids) body.itemIds.push_back(id.toString(QUuid::WithoutBraces));
    return json::encode(body);
}

inline RemoteVaultItem itemOf(const server::HttpResponse& response) {
    return json::decode<RemoteVaultItem>(response.body);
}

inline std::vector<RemoteVaultItem> itemsOf(const server::HttpResponse& response) {
    return json::decode<ItemsResponse>(response.body).items;
}

inline VaultOrder orderOf(const server::HttpResponse& response) {
    return json::decode<VaultOrder>(response.body);
}

inline QString idPath(const QUuid& id) {
    return QStringLiteral("vault/items/") + id.toString(QUuid::WithoutBraces);
}

}  // namespace kestrova::test
