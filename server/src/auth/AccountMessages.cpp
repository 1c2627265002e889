#include "AccountMessages.h"

namespace kestrova::server::AccountMessages {

QString passwordTooShort(int minimumLength) {
    // "не менее" takes the genitive: 1, 21, 31 … символа; every other number символов.
    const bool singular = minimumLength % 10 == 1 && minimumLength % 100 != 11;
    return QStringLiteral("Пароль должен содержать не менее %1 %2.")
        .arg(minimumLength)
        .arg(singular ? QStringLiteral("символа") : QStringLiteral("символов"));
}

}  // namespace kestrova::server::AccountMessages
