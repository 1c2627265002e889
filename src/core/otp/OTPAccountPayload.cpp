/*
 * Builds the payload from the account's content fields and sortOrder.
 */
#include "otp/OTPAccount.h"

namespace kestrova {

VaultPayload OTPAccount::payload() const {
    return VaultPayload{issuer, label, secretBase32, algorithm, digits, periodSeconds, sortOrder};
}

}  // namespace kestrova
