/*
 * Brakes repeated sign-in attempts and code requests. admit works in one database transaction: it
 * drops rows older than the window, counts the hashed buckets of the address and of the account,
 * and records one row in each only when neither bucket has reached its limit.
 */
#include "AttemptLimiter.h"

#include "accounts/SecretTokens.h"
#include "storage/Database.h"

namespace kestrova::server {

AttemptLimiter::AttemptLimiter(Database& database, const AccountsSettings& settings)
    : database_(database),
      perAddress_(settings.attemptsPerAddress),
      perAccount_(settings.attemptsPerAccount),
      windowMs_(settings.attemptWindowSeconds * 1000) {}

bool AttemptLimiter::admit(const QString& address, const QString& email, qint64 nowMs) const {
    // Buckets are hashed: the table holds no address of anyone, account or not.
    const QString addressBucket = SecretTokens::hashToken(QStringLiteral("address:") + address);
    const QString accountBucket = SecretTokens::hashToken(QStringLiteral("account:") + email);
    return database_.inTransaction([&](QSqlDatabase& db) {
        // The cut-off is inclusive. With the 15-minute default, a row stamped exactly 900000 ms
        // before nowMs is deleted and no longer counts.
        execute(db, QStringLiteral("DELETE FROM attempts WHERE at_ms <= ?"), {nowMs - windowMs_});
        const bool addressFull = full(db, addressBucket, perAddress_);
        const bool accountFull = full(db, accountBucket, perAccount_);
        // A refusal adds no rows, so a full bucket empties on its own as its rows age past the
        // window.
        if (addressFull || accountFull) return false;
        for (const QString& bucket : {addressBucket, accountBucket}) {
            execute(db, QStringLiteral("INSERT INTO attempts (id, bucket, at_ms) VALUES (?, ?, ?)"),
                    {SecretTokens::newId(), bucket, nowMs});
        }
        return true;
    });
}

bool AttemptLimiter::full(QSqlDatabase& db, const QString& bucket, int limit) {
    SqlRows count =
        execute(db, QStringLiteral("SELECT COUNT(*) FROM attempts WHERE bucket = ?"), {bucket});
    // COUNT(*) yields 0 when the bucket has no rows. With a limit of 10, nine rows still admit,
    // the tenth attempt is recorded, and the eleventh is refused.
    return count.next() && count.value(0).toLongLong() >= limit;
}

}  // namespace kestrova::server
