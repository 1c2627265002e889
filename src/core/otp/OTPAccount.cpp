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

QString OTPAccount::displayName() const {
    if (issuer) {
        QString trimmed = issuer->trimmed();
        if (!trimmed.isEmpty()) return trimmed;
    }
    return label;
}

}  // namespace kestrova
