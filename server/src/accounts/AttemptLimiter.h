#pragma once

#include <QSqlDatabase>
#include <QString>

#include "accounts/AccountsSettings.h"

namespace kestrova::server {

class Database;

// Counts sign-in attempts and code requests per client address and per account over a sliding
// window, in the database, so every service process sees the same counts.
class AttemptLimiter {
public:
    AttemptLimiter(Database& database, const AccountsSettings& settings);

    // Records one attempt from `address` on account `email` and answers true; answers false,
    // recording nothing, when either bucket is already full. Two processes counting the same
    // bucket at the same instant may each let one more through: the limit is a brake, not a
    // quota.
    bool admit(const QString& address, const QString& email, qint64 nowMs) const;

private:
    static bool full(QSqlDatabase& db, const QString& bucket, int limit);

    Database& database_;
    int perAddress_;
    int perAccount_;
    qint64 windowMs_;
};

}  // namespace kestrova::server
