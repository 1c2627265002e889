#pragma once

// Sample vault records and a small keychain setup shared by the storage tests.

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

#include <memory>
#include <vector>

#include "otp/OTPAccount.h"
#include "storage/KeychainStore.h"
#include "storage/MemoryKeychain.h"

namespace kestrova::test {

// A deterministic account: the same index always gives the same record.
inline OTPAccount sampleAccount(int index) {
    static const QUuid space = QUuid::fromString(QStringLiteral("{6f1f5f0e-2b7a-4c1e-9a55-0d1c3e8b7a10}"));
    OTPAccount account;
    account.id = QUuid::createUuidV5(space, QString::number(index));
    account.issuer = QStringLiteral("Issuer %1").arg(index);
    account.label = QStringLiteral("user%1@example.com").arg(index);
    account.secretBase32 = QStringLiteral("JBSWY3DPEHPK3PXP");
    account.createdAt = QDateTime::fromSecsSinceEpoch(1700000000 + index, QTimeZone::utc());
    account.updatedAt = account.createdAt;
    account.sortOrder = index;
    return account;
}

inline std::vector<OTPAccount> sampleAccounts(int count) {
    std::vector<OTPAccount> accounts;
    for (int i = 0; i < count; ++i) accounts.push_back(sampleAccount(i));
    return accounts;
}

// A fresh memory keychain and a container store on it.
struct MemoryKeychainSetup {
    std::shared_ptr<MemoryKeychain> backend = std::make_shared<MemoryKeychain>();
    std::shared_ptr<KeychainStore> keychain =
        std::make_shared<KeychainStore>(QStringLiteral("org.kestrova.tests"), backend);
};

}  // namespace kestrova::test
