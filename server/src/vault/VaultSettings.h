#pragma once

#include <QByteArray>
#include <QString>

namespace kestrova::server {

struct VaultSettings {
    // 32 bytes: the AES-256-GCM key that seals every item's "encryptedPayload".
    QByteArray sealingKey;
    // The setup guides, a JSON file {"guides": […]}; empty: the built-in Russian set.
    QString guidesFile;
};

}  // namespace kestrova::server
