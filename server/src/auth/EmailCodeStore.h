#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

#include "auth/AccountsSettings.h"

namespace kestrova::server {

// What a code is for; its text is the stored purpose.
namespace CodePurpose {
inline const QString signIn = QStringLiteral("sign-in");
inline const QString verify = QStringLiteral("verify");
inline const QString reset = QStringLiteral("reset");
}  // namespace CodePurpose

// Six-digit e-mail codes, one live code per address and purpose, stored as keyed hashes with an
// expiry and a number of tries. Every operation runs inside the caller's transaction.
class EmailCodeStore {
public:
    // The settings' code key must be 32 bytes; anything else throws crypto::CryptoError
    // (invalidKey) here, at start-up.
    explicit EmailCodeStore(const AccountsSettings& settings);
    ~EmailCodeStore();
    EmailCodeStore(const EmailCodeStore&) = delete;
    EmailCodeStore& operator=(const EmailCodeStore&) = delete;

    // A fresh code for the address, replacing any earlier one of the same purpose.
    QString issue(QSqlDatabase& db, const QString& email, const QString& purpose,
                  qint64 nowMs) const;

    enum class Outcome : unsigned char { redeemed, wrong, exhausted };
    struct Result {
        Outcome outcome;
        QString purpose;  // of the redeemed code
    };
    // Checks `code` against the live codes of the given purposes. A match consumes its code;
    // a miss costs each live code one try, and a code out of tries stays dead (exhausted) until
    // it expires or a new one is requested.
    Result redeem(QSqlDatabase& db, const QString& email, const QString& code,
                  const QStringList& purposes, qint64 nowMs) const;

    static void forget(QSqlDatabase& db, const QString& email);

private:
    struct Stored {
        QString purpose;
        QString hash;
        int triesLeft;
    };
    static std::optional<Stored> live(QSqlDatabase& db, const QString& email,
                                      const QString& purpose, qint64 nowMs);
    static bool consume(QSqlDatabase& db, const QString& email, const Stored& stored);
    static bool spendTry(QSqlDatabase& db, const QString& email, const Stored& stored);

    QString hash(const QString& email, const QString& purpose, const QString& code) const;

    QByteArray key_;
    qint64 lifetimeMs_;
    int tries_;
};

}  // namespace kestrova::server
