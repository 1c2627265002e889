#pragma once

#include <QString>

#include "core/otp/OTPAccount.h"

namespace kestrova::AccountTitle {

// How a question about one account names it, so two codes of one service are told apart: the
// issuer with the label in parentheses ("GitHub (me@example.org)"); the display name alone when
// either is blank.
QString of(const OTPAccount& account);

}  // namespace kestrova::AccountTitle
