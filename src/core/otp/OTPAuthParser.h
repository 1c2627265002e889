#pragma once

#include <QString>

#include "core/otp/OTPAccount.h"

namespace kestrova::OTPAuthParser {

// A new account from an otpauth://totp/ link: the label gives the account name (and the issuer
// before a colon), the query gives secret, issuer, algorithm, digits and period. The secret is
// stored normalised. Throws OTPAuthError, or the secret's Base32Error unchanged. A link that
// names one of the five parameters it reads twice is refused as malformed.
OTPAccount parse(const QString& uri);

}  // namespace kestrova::OTPAuthParser
