#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <vector>

#include "core/otp/OTPAccount.h"

namespace kestrova::test {

// Sample accounts shared by the tests and the benchmarks.

// A deterministic account: the same index always gives the same record.
inline OTPAccount sampleAccount(int index) {
    static const QUuid space =
        QUuid::fromString(QStringLiteral("{6f1f5f0e-2b7a-4c1e-9a55-0d1c3e8b7a10}"));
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

// A new account with the fields a backup line carries.
inline OTPAccount sampleAccount(std::optional<QString> issuer, QString label, QString secret,
                                OTPAlgorithm algorithm, qint64 digits, qint64 period) {
    OTPAccount account = OTPAccount::newAccount();
    account.issuer = std::move(issuer);
    account.label = std::move(label);
    account.secretBase32 = std::move(secret);
    account.algorithm = algorithm;
    account.digits = digits;
    account.periodSeconds = period;
    return account;
}

// An account that the service already holds: a remote ID, a version and a place in the order.
inline OTPAccount sampleRemoteAccount() {
    OTPAccount account = OTPAccount::newAccount();
    account.id = QUuid(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4}"));
    account.issuer = QStringLiteral("GitHub");
    account.label = QStringLiteral("me@example.org");
    account.secretBase32 = QStringLiteral("JBSWY3DPEHPK3PXP");
    account.remoteID = QUuid(QStringLiteral("{ABCDEF01-2345-4678-9ABC-DEF012345678}"));
    account.version = 4;
    account.sortOrder = 2;
    return account;
}

}  // namespace kestrova::test
