#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

#include "core/otp/OTPAlgorithm.h"
#include "core/otp/OTPConflictSnapshot.h"
#include "core/otp/SyncStatus.h"
#include "core/otp/VaultPayload.h"

namespace kestrova {

// One vault entry: the secret and code parameters, local bookkeeping and sync state.
// The member initialisers are the values of a new account; newAccount() fills the rest.
struct OTPAccount {
    QUuid id;
    std::optional<QString> issuer;
    QString label;
    QString secretBase32;
    OTPAlgorithm algorithm = OTPAlgorithm::SHA1;
    qint64 digits = 6;
    qint64 periodSeconds = 30;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QUuid> remoteID;
    std::optional<QDateTime> deletedAt;
    std::optional<QDateTime> lastSyncedAt;
    qint64 version = 1;
    SyncStatus syncStatus = SyncStatus::localOnly;
    qint64 sortOrder = 0;
    std::optional<bool> localSecretAvailable;
    std::optional<OTPConflictSnapshot> conflictRemote;
    std::optional<bool> favorite;

    // A new entry: random id, created and updated now, the secret held on this device.
    static OTPAccount newAccount();

    // The issuer trimmed, when anything remains; otherwise the label exactly as stored.
    QString displayName() const;
    // What travels to the service: the content and the position.
    VaultPayload payload() const;
    // Takes the content of what the service holds; its position and the sync bookkeeping stay
    // this account's, and so does the secret when the payload brings none.
    void takeContent(const VaultPayload& payload);

    bool operator==(const OTPAccount&) const = default;
};

}  // namespace kestrova
