#pragma once

#include <QStringList>

namespace kestrova::server {

// The vault's tables: items (with tombstones), the per-user order and change clock. Every row
// belongs to a user and goes with the user (ON DELETE CASCADE).
QStringList vaultSchema();

}  // namespace kestrova::server
