#pragma once

#include <QStringList>

namespace kestrova::server {

// The accounts' tables: users, their sessions (tokens as SHA-256 hashes), e-mail codes.
QStringList accountsSchema();

}  // namespace kestrova::server
