/*
 * Maps each AccountIntakeError code to the Russian text the user reads; noScreenPicture falls
 * through to the final return.
 */
#include "IntakeErrors.h"

namespace kestrova {

QString AccountIntakeError::description() const {
    switch (code_) {
        case Code::labelMissing:
            return QStringLiteral("Укажите аккаунт или email.");
        case Code::noScreenPicture:
            break;
    }
    return QStringLiteral("Не удалось сделать снимок экрана.");
}

}  // namespace kestrova
