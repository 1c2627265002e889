/*
 * Turns each refusal code into the message the user reads; biometricsUnavailable breaks out of the
 * switch and gets the message returned after it.
 */
#include "storage/LocalLockError.h"

namespace kestrova {

QString LocalLockError::description() const {
    switch (code_) {
    case Code::weakPIN:
        return QStringLiteral("PIN должен содержать минимум 4 цифры.");
    case Code::invalidPIN:
        return QStringLiteral("Неверный PIN.");
    case Code::biometricsUnavailable:
        break;
    }
    return QStringLiteral("Touch ID недоступен на этом Mac.");
}

}  // namespace kestrova
