#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace kestrova::server {

// The vault's tables: items (with tombstones), the per-user order and change clock. Every row
// belongs to a user and goes with the user (ON DELETE CASCADE).
QStringList vaultSchema();

// The order moves from vault_state's JSON text onto the items: each item in the order carries
// its place (see VaultOrderStore). A create then writes its own row and the user's small state
// row, where it rewrote the user's whole order before.
QStringList vaultOrderOnItemsSchema();
// Gives the items of every stored order their places, in the order's sequence.
void moveOrdersOntoItems(QSqlDatabase& db);
// The order's text, once every order is on the items.
QStringList vaultOrderTextDropped();

}  // namespace kestrova::server
