#pragma once

#include <optional>

#include "OTPAccount.h"

namespace kestrova::test {

// A new account with the fields a backup line carries.
inline OTPAccount sampleAccount(std::optional<QString> issuer, QString label, QString secret,
                                OTPAlgorithm algorithm, qint64 digits, qint64 period) {
    OTPAccount account = OTPAccount::newAccount();
    account.issuer = std::move(issuer);
    account.label = std::move(label);
    account.secretBase32 = std::move(secret);
    account.algorithm = algorithm;
    account.digits = digits;
    account.periodSeconds = period;
    return account;
}

}  // namespace kestrova::test
