/*
 * Gives each BackupError code its user-facing message. The empty string after the switch is
 * reached only by a value outside the three enumerators.
 */
#include "BackupError.h"

namespace kestrova {

QString BackupError::description() const {
    switch (code_) {
        case Code::weakPassword:
            return QStringLiteral("Пароль резервной копии должен содержать минимум 8 символов.");
        case Code::invalidFormat:
            return QStringLiteral("Неподдерживаемый формат резервной копии.");
        case Code::invalidData:
            return QStringLiteral("Резервная копия повреждена или пароль неверен.");
    }
    return {};
}

}  // namespace kestrova
