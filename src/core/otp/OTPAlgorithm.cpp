/*
 * Converts algorithms to and from their text names. Parsing tries each listed algorithm in turn
 * and compares the text with its name, so both directions share one spelling.
 */
#include "OTPAlgorithm.h"

namespace kestrova {

QString nameOf(OTPAlgorithm algorithm) {
    switch (algorithm) {
        case OTPAlgorithm::SHA1:
            return QStringLiteral("SHA1");
        case OTPAlgorithm::SHA256:
            return QStringLiteral("SHA256");
        case OTPAlgorithm::SHA512:
            return QStringLiteral("SHA512");
    }
    // Reached only for a value outside the three cases.
    return {};
}

std::optional<OTPAlgorithm> otpAlgorithmNamed(const QString& text) {
    for (OTPAlgorithm algorithm : allOTPAlgorithms) {
        if (text == nameOf(algorithm)) return algorithm;
    }
    return std::nullopt;
}

}  // namespace kestrova
