/*
 * Maps each otpauth parse error code to one fixed user-facing message in Russian.
 */
#include "OTPAuthError.h"

namespace kestrova {

QString OTPAuthError::description() const {
    switch (code_) {
        case Code::malformedURI:
            return QStringLiteral("Некорректная ссылка otpauth.");
        case Code::unsupportedType:
            return QStringLiteral("Поддерживаются только TOTP-коды.");
        case Code::missingSecret:
            return QStringLiteral("В ссылке отсутствует секрет.");
        case Code::missingLabel:
            return QStringLiteral("В ссылке отсутствует название аккаунта.");
        case Code::invalidAlgorithm:
            return QStringLiteral("Неподдерживаемый алгоритм TOTP.");
    }
    // Reached only for a code outside the enum, giving an empty message.
    return {};
}

}  // namespace kestrova
