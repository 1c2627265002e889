#pragma once

#include <QSqlDatabase>
#include <QString>

#include "auth/AccountsSettings.h"

namespace kestrova::server {

class Database;

// Counts sign-in attempts and code requests per client address and per account from one client
// address, and failed attempts per account from any address, over a sliding window, in the
// database, so every service process sees the same counts.
//
// Attempts alone are never counted per account: anyone may send them, and a limit on them would
// let one address lock the owner out. Failures (a wrong password, a wrong code) are: many
// addresses guessing one account's password or code meet that limit together, and one address
// cannot reach it alone.
class AttemptLimiter {
public:
    AttemptLimiter(Database& database, const AccountsSettings& settings);

    // Records one attempt from `address` on account `email` and answers true; answers false,
    // recording nothing, when the address, the account from this address or the account's
    // failures are over their limit. Two processes counting the same bucket at the same instant
    // may each let one more through: the limits are a brake, not a quota.
    bool admit(const QString& address, const QString& email, qint64 nowMs) const;

    // Records that an attempt on account `email` failed.
    void fail(const QString& email, qint64 nowMs) const;

private:
    static bool full(QSqlDatabase& db, const QString& bucket, int limit);
    static void record(QSqlDatabase& db, const QString& bucket, qint64 nowMs);

    Database& database_;
    int perAddress_;
    int perAccountFromAddress_;
    int failuresPerAccount_;
    qint64 windowMs_;
};

}  // namespace kestrova::server
