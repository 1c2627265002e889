/*
 * Stores mailed codes as keyed hashes in email_codes, one row per address and purpose, and checks
 * them. issue prunes expired rows and upserts a fresh code with a full count of tries; redeem
 * reads the live rows for the given purposes, deletes the first one that matches and, if none
 * does, spends one try on each. The helpers take the caller's connection, so a redeem's reads and
 * writes run in the caller's transaction. The key is copied, checked for length and wiped when the
 * store is destroyed.
 */
#include "EmailCodeStore.h"

#include "auth/SecretTokens.h"
#include "core/crypto/CryptoError.h"
#include "core/crypto/ScopedWipe.h"
#include "storage/Database.h"

namespace kestrova::server {

namespace {
constexpr qsizetype codeKeyBytes = 32;
}  // namespace

EmailCodeStore::EmailCodeStore(const AccountsSettings& settings)
    : key_(settings.codeKey),
      lifetimeMs_(settings.codeLifetimeSeconds * 1000),
      tries_(settings.codeTries) {
    key_.detach();  // a buffer of its own, wiped when this store goes
    if (key_.size() != codeKeyBytes) {
        // The copied key is wiped before the throw leaves the constructor, because the destructor
        // never runs for a store whose construction did not finish.
        const crypto::ScopedWipe wipe(key_);
        throw crypto::CryptoError(crypto::CryptoError::Code::invalidKey);
    }
}

EmailCodeStore::~EmailCodeStore() {
    const crypto::ScopedWipe wipe(key_);
}

QString EmailCodeStore::hash(const QString& email, const QString& purpose,
                             const QString& code) const {
    // The hash also covers address and purpose, so a stored hash is reproduced only by the same
    // code under the address and purpose it was issued for.
    return SecretTokens::hashCode(key_, email, purpose, code);
}

QString EmailCodeStore::issue(QSqlDatabase& db, const QString& email, const QString& purpose,
                              qint64 nowMs) const {
    // Codes past their life are of no use to anyone, and most addresses never come back.
    execute(db, QStringLiteral("DELETE FROM email_codes WHERE expires_ms <= ?"), {nowMs});
    const QString code = SecretTokens::newCode();
    // The upsert overwrites hash, expiry and tries in place, so a new request resets tries to
    // tries_ and the earlier code stops matching.
    execute(db,
            QStringLiteral("INSERT INTO email_codes (email, purpose, code_hash, expires_ms, "
                           "tries_left) VALUES (?, ?, ?, ?, ?) "
                           "ON CONFLICT (email, purpose) DO UPDATE SET "
                           "code_hash = excluded.code_hash, expires_ms = excluded.expires_ms, "
                           "tries_left = excluded.tries_left"),
            {email, purpose, hash(email, purpose, code), nowMs + lifetimeMs_, tries_});
    return code;
}

EmailCodeStore::Result EmailCodeStore::redeem(QSqlDatabase& db, const QString& email,
                                              const QString& code, const QStringList& purposes,
                                              qint64 nowMs) const {
    std::vector<Stored> candidates;
    for (const QString& purpose : purposes) {
        // Expired rows are not read, so a purpose whose code has expired counts as having no code.
        if (auto stored = live(db, email, purpose, nowMs)) candidates.push_back(*stored);
    }
    for (const Stored& stored : candidates) {
        const bool matches = SecretTokens::sameHash(stored.hash, hash(email, stored.purpose, code));
        // The conditional delete settles a race between two requests with the same code.
        if (matches && stored.triesLeft > 0 && consume(db, email, stored)) {
            return {Outcome::redeemed, stored.purpose};
        }
    }
    bool anyTriesLeft = false;
    for (const Stored& stored : candidates) {
        // spendTry fails if another request took the row or its last try in the meantime;
        // triesLeft > 1 means the row keeps at least one try after this decrement. Example: a row
        // read with 1 try drops to 0 and does not count.
        if (stored.triesLeft > 0 && spendTry(db, email, stored) && stored.triesLeft > 1) {
            anyTriesLeft = true;
        }
    }
    // No live code at all answers wrong, not exhausted; exhausted only when live codes were found
    // and none has a try left after this miss.
    if (candidates.empty() || anyTriesLeft) return {Outcome::wrong, {}};
    return {Outcome::exhausted, {}};
}

void EmailCodeStore::forget(QSqlDatabase& db, const QString& email) {
    // Removes the codes of every purpose for the address.
    execute(db, QStringLiteral("DELETE FROM email_codes WHERE email = ?"), {email});
}

std::optional<EmailCodeStore::Stored> EmailCodeStore::live(QSqlDatabase& db, const QString& email,
                                                           const QString& purpose, qint64 nowMs) {
    SqlRows query = execute(db,
                            QStringLiteral("SELECT code_hash, tries_left FROM email_codes "
                                           "WHERE email = ? AND purpose = ? AND expires_ms > ?"),
                            {email, purpose, nowMs});
    if (!query.next()) return std::nullopt;
    return Stored{purpose, query.value(0).toString(), query.value(1).toInt()};
}

bool EmailCodeStore::consume(QSqlDatabase& db, const QString& email, const Stored& stored) {
    SqlRows query = execute(db,
                            QStringLiteral("DELETE FROM email_codes WHERE email = ? AND "
                                           "purpose = ? AND code_hash = ? AND tries_left > 0"),
                            {email, stored.purpose, stored.hash});
    // Exactly one deleted row means this request took the code; 0 means it changed or went since
    // it was read.
    return changedRows(query) == 1;
}

bool EmailCodeStore::spendTry(QSqlDatabase& db, const QString& email, const Stored& stored) {
    SqlRows query = execute(db,
                            QStringLiteral("UPDATE email_codes SET tries_left = tries_left - 1 "
                                           "WHERE email = ? AND purpose = ? AND code_hash = ? "
                                           "AND tries_left > 0"),
                            {email, stored.purpose, stored.hash});
    return changedRows(query) == 1;
}

}  // namespace kestrova::server
