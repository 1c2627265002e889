#pragma once

#include <QString>

#include "auth/AccountsSettings.h"

// The light checks of what a user typed. Each throws HttpFailure 400 with its message.
namespace kestrova::server::AccountInput {

// The address as it is stored and matched: trimmed and in lower case. Refuses an address
// without a local part and a domain around one '@', with white space or characters that would
// matter in a mail header, or longer than 254 characters.
QString email(const QString& typed);

// Refuses a password shorter than the minimum (in Unicode code points, never fewer than the
// user-perceived characters the client counts) or absurdly long.
void newPassword(const QString& password, const AccountsSettings& settings);

}  // namespace kestrova::server::AccountInput
