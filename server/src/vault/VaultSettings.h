#pragma once

#include <QByteArray>
#include <QString>

namespace kestrova::server {

struct VaultSettings {
    // 32 bytes: the AES-256-GCM key that seals every item's "encryptedPayload".
    QByteArray sealingKey;
    // The setup guides, a JSON file {"guides": […]}; empty: the built-in Russian set.
    QString guidesFile;
    // Items one account may keep, tombstones included: every row is stored and listed for good,
    // and an account's whole listing must stay within what a client accepts in one answer.
    int maxItems = 10000;
};

}  // namespace kestrova::server
