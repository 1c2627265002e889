/*
 * Keeps sliding-window counts in the attempts table, one row per counted event. admit prunes rows
 * older than the window, checks three hashed buckets against their limits and, if all are under,
 * records the attempt in the address bucket and the account-from-address bucket. fail records only
 * in the per-account failure bucket, which admit checks but never fills. Each call runs its
 * deletes, counts and inserts in one database transaction.
 */
#include "AttemptLimiter.h"

#include "auth/SecretTokens.h"
#include "storage/Database.h"

namespace kestrova::server {

namespace {
// Buckets are hashed: the table holds no address of anyone, account or not.
QString bucket(const QString& kind, const QString& key) {
    // The kind prefix keeps buckets of different kinds apart even when their keys are equal.
    return SecretTokens::hashToken(kind + QLatin1Char(':') + key);
}
}  // namespace

AttemptLimiter::AttemptLimiter(Database& database, const AccountsSettings& settings)
    : database_(database),
      perAddress_(settings.attemptsPerAddress),
      perAccountFromAddress_(settings.attemptsPerAccount),
      failuresPerAccount_(settings.failuresPerAccount),
      windowMs_(settings.attemptWindowSeconds * 1000) {}

bool AttemptLimiter::admit(const QString& address, const QString& email, qint64 nowMs) const {
    const QString addressBucket = bucket(QStringLiteral("address"), address);
    const QString pairBucket =
        bucket(QStringLiteral("account-address"), email + QLatin1Char('\n') + address);
    const QString failureBucket = bucket(QStringLiteral("failures"), email);
    return database_.inTransaction([&](QSqlDatabase& db) {
        // Pruning first lets COUNT(*) see only the window: with a 900,000 ms window at nowMs
        // 1,000,000, rows at or before 100,000 go.
        execute(db, QStringLiteral("DELETE FROM attempts WHERE at_ms <= ?"), {nowMs - windowMs_});
        if (full(db, addressBucket, perAddress_) || full(db, pairBucket, perAccountFromAddress_) ||
            full(db, failureBucket, failuresPerAccount_)) {
            return false;
        }
        record(db, addressBucket, nowMs);
        record(db, pairBucket, nowMs);
        return true;
    });
}

void AttemptLimiter::fail(const QString& email, qint64 nowMs) const {
    const QString failureBucket = bucket(QStringLiteral("failures"), email);
    database_.transaction([&](QSqlDatabase& db) { record(db, failureBucket, nowMs); });
}

bool AttemptLimiter::full(QSqlDatabase& db, const QString& bucket, int limit) {
    SqlRows count =
        execute(db, QStringLiteral("SELECT COUNT(*) FROM attempts WHERE bucket = ?"), {bucket});
    // A limit of 10 refuses the eleventh call: ten recorded rows give a count of 10, and 10 >= 10.
    return count.next() && count.value(0).toLongLong() >= limit;
}

void AttemptLimiter::record(QSqlDatabase& db, const QString& bucket, qint64 nowMs) {
    execute(db, QStringLiteral("INSERT INTO attempts (id, bucket, at_ms) VALUES (?, ?, ?)"),
            {SecretTokens::newId(), bucket, nowMs});
}

}  // namespace kestrova::server
