/*
 * Supplies the user-facing message for each code of the Base32, TOTP and otpauth errors. Each
 * switch returns fixed text, except that Base32's invalid-character message ends with the
 * offending character.
 */
#include "OTPErrors.h"

namespace kestrova {

QString Base32Error::description() const {
    switch (code_) {
        case Code::invalidCharacter:
            // The stored character is appended as is, so a refused "1" ends the text with "1".
            return QStringLiteral("Недопустимый символ Base32: ") + character_;
        case Code::emptySecret:
            return QStringLiteral("Секрет не может быть пустым.");
    }
    return {};
}

QString TOTPError::description() const {
    switch (code_) {
        case Code::invalidDigits:
            // Matches generate's check, which throws for digits below 6 or above 10.
            return QStringLiteral("Количество цифр должно быть от 6 до 10.");
        case Code::invalidPeriod:
            return QStringLiteral("Период должен быть больше нуля.");
        case Code::invalidTime:
            // Also shown for an invalid QDateTime, which generate reports with the same code.
            return QStringLiteral("Время должно быть не раньше 1970 года.");
    }
    return {};
}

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
    return {};
}

}  // namespace kestrova
