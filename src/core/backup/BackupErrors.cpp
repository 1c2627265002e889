/*
 * Supplies the user-facing texts of the backup errors. Each BackupError code gets one text, chosen
 * by a switch whose trailing empty return covers a value outside the enum. CorruptFileError has a
 * single fixed text.
 */
#include "BackupErrors.h"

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

QString CorruptFileError::description() const {
    return QStringLiteral("Файл повреждён или не является текстовым файлом UTF-8.");
}

}  // namespace kestrova
