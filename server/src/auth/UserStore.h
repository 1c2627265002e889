#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace kestrova::server {

struct StoredUser {
    QString id;
    QString email;
    std::optional<QString> passwordHash;  // none for an account signed up by e-mail code
    bool verified = false;
};

// The users table. Every operation runs on the caller's connection, inside its transaction
// where it changes anything.
namespace UserStore {

std::optional<StoredUser> byEmail(QSqlDatabase& db, const QString& email);
std::optional<StoredUser> byId(QSqlDatabase& db, const QString& id);

// Inserts a new user; false when the address is already taken (the unique constraint decides,
// so two processes registering one address cannot both succeed).
bool create(QSqlDatabase& db, const StoredUser& user, qint64 nowMs);

// The user of the address, made without a password when there is none.
StoredUser byEmailOrNew(QSqlDatabase& db, const QString& email, qint64 nowMs);

void setPasswordHash(QSqlDatabase& db, const QString& id,
                     const std::optional<QString>& passwordHash);
// Replaces the hash only while it is still `previous`: a rehash never undoes a password change
// that another request made meanwhile.
void replacePasswordHash(QSqlDatabase& db, const QString& id, const QString& previous,
                         const QString& passwordHash);
void markVerified(QSqlDatabase& db, const QString& id);

// Deletes the user; the database cascades to sessions and vault data.
void remove(QSqlDatabase& db, const QString& id);

}  // namespace UserStore

}  // namespace kestrova::server
