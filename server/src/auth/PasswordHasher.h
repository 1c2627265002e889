#pragma once

#include <QByteArray>
#include <QString>

#include "auth/AccountsSettings.h"
#include "auth/HashingGate.h"

namespace kestrova::server {

// Argon2id password hashes in libargon2's encoded form ("$argon2id$v=19$m=…,t=…,p=…$salt$hash"),
// so a hash made under older cost settings still verifies after the operator changes them.
//
// Every hash and verification passes the gate: as many at once as the memory budget holds
// (argon2MemoryBudgetKiB / argon2MemoryKiB, at least one); the others wait briefly, then throw
// HttpFailure 503.
class PasswordHasher {
public:
    // Makes one throw-away hash up front: verifyNothing() checks against it.
    explicit PasswordHasher(const AccountsSettings& settings);

    QString hash(const QString& password) const;
    // Constant-time comparison inside libargon2; false for a malformed hash as well.
    bool verify(const QString& encoded, const QString& password) const;
    // True when `encoded` was made with the current cost settings; a sign-in rehashes the
    // password otherwise, so raised costs reach every account that signs in.
    bool isCurrent(const QString& encoded) const;
    // Spends the time of one verification for an address without an account (or without a
    // password), so the answer's timing does not tell which addresses exist. Always false.
    bool verifyNothing(const QString& password) const;

    const HashingGate& gate() const { return gate_; }

private:
    quint32 timeCost_;
    quint32 memoryKiB_;
    quint32 parallelism_;
    mutable HashingGate gate_;
    QString dummy_;
};

}  // namespace kestrova::server
