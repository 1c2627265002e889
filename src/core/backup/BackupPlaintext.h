#pragma once

#include <QByteArray>

#include <vector>

#include "core/otp/OTPAccount.h"

namespace kestrova::BackupPlaintext {

// One line per account, joined by line feeds: Base64 of the UTF-8 issuer (empty without one),
// of the label and of the secret text, then the algorithm's name, the digits and the
// period in decimal, separated by "|". No accounts give no bytes.
QByteArray write(const std::vector<OTPAccount>& accounts);

// New accounts (fresh ids, created now) from decrypted plaintext, in file order. The secret is
// kept as written; digits and period are not range-checked. Throws BackupError::invalidData
// for bytes that are not UTF-8 or any line that is not six valid fields: all or nothing.
std::vector<OTPAccount> read(const QByteArray& plaintext);

}  // namespace kestrova::BackupPlaintext
