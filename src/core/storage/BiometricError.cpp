/*
 * Gives each fingerprint check outcome a fixed user-facing message in Russian.
 */
#include "storage/BiometricError.h"

namespace kestrova {

QString BiometricError::description() const {
    switch (code_) {
    case Code::failed:
        return QStringLiteral("Отпечаток не распознан.");
    case Code::cancelled:
        return QStringLiteral("Проверка отпечатка отменена.");
    case Code::fallback:
        return QStringLiteral("Выбран вход по PIN.");
    // device has no message of its own and shares the generic scanner error after the switch.
    case Code::device:
        break;
    }
    return QStringLiteral("Ошибка сканера отпечатков.");
}

}  // namespace kestrova
