/*
 * Creates accounts and moves content between an account and a VaultPayload. takeContent changes
 * only content fields, leaving id, times, sync state and sortOrder as they were.
 */
#include "OTPAccount.h"

namespace kestrova {

OTPAccount OTPAccount::newAccount() {
    OTPAccount account;
    account.id = QUuid::createUuid();
    account.createdAt = QDateTime::currentDateTimeUtc();
    account.updatedAt = account.createdAt;
    account.localSecretAvailable = true;
    return account;
}

VaultPayload OTPAccount::payload() const {
    return VaultPayload{issuer, label, secretBase32, algorithm, digits, periodSeconds, sortOrder};
}

void OTPAccount::takeContent(const VaultPayload& payload) {
    issuer = payload.issuer;
    label = payload.label;
    // A payload without a secret keeps the local secret and its availability flag unchanged.
    if (payload.secretBase32) {
        secretBase32 = *payload.secretBase32;
        localSecretAvailable = true;
    }
    algorithm = payload.algorithm;
    digits = payload.digits;
    periodSeconds = payload.periodSeconds;
}

QString OTPAccount::displayName() const {
    if (issuer) {
        QString trimmed = issuer->trimmed();
        // A blank issuer falls back to the label: issuer "  " shows the label.
        if (!trimmed.isEmpty()) return trimmed;
    }
    return label;
}

}  // namespace kestrova
