/*
 * Builds the user's Russian message from the file's name and the system's reason.
 */
#include "FileError.h"

namespace kestrova {

QString FileError::description() const {
    return QStringLiteral("Ошибка файла: ") + fileName_ + QStringLiteral(": ") + reason_;
}

}  // namespace kestrova
