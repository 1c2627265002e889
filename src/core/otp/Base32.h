#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace kestrova::Base32 {

// The RFC 4648 alphabet; a character's position is its 5-bit value.
inline constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Canonical form of a secret: upper-cased with full Unicode case mapping, with every white-space
// character, "-" and "=" dropped. Never fails; nothing else is checked.
QString normalize(const QString& text);

// The key bytes of a secret, forgiving about case, spaces, dashes and padding.
// Throws Base32Error: emptySecret, or invalidCharacter with the first character outside the
// alphabet (one user-perceived character, upper-cased). Trailing bits are discarded unchecked.
QByteArray decode(const QString& text);

// Upper-case Base32 without padding.
QString encode(const QByteArray& bytes);

}  // namespace kestrova::Base32
