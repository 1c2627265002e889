#pragma once

#include <QStringList>

namespace kestrova::server {

// The accounts' tables: users, their sessions (tokens as SHA-256 hashes), e-mail codes and
// the rate limiter's attempts. Every table that belongs to a user cascades on its deletion.
QStringList accountsSchema();

// A retired refresh token keeps the pair it was exchanged for, sealed, for its grace period.
QStringList refreshSuccessorSchema();

}  // namespace kestrova::server
