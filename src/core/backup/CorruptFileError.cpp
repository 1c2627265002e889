/*
 * Gives the one fixed localized message that every CorruptFileError shows.
 */
#include "CorruptFileError.h"

namespace kestrova {

QString CorruptFileError::description() const {
    return QStringLiteral("Файл повреждён или не является текстовым файлом UTF-8.");
}

}  // namespace kestrova
