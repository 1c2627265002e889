/*
 * Maps each code to a localized message: authenticationFailed, dataTooShort and invalidKey share
 * the decryption-failure text, and operationFailed gets the generic one.
 */
#include "CryptoError.h"

namespace kestrova::crypto {

QString CryptoError::description() const {
    switch (code_) {
        case Code::authenticationFailed:
        case Code::dataTooShort:
        case Code::invalidKey:
            return QStringLiteral(
                "Не удалось расшифровать данные: ключ не подходит или данные повреждены.");
        case Code::operationFailed:
            break;
    }
    return QStringLiteral("Не удалось выполнить криптографическую операцию.");
}

}  // namespace kestrova::crypto
