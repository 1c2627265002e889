/*
 * detail() appends the coding path only when there is one; description() ignores both fields and
 * gives one fixed text.
 */
#include "DecodingError.h"

namespace kestrova {

QString DecodingError::detail() const {
    if (codingPath_.isEmpty()) return reason_;
    return reason_ + QStringLiteral(" at ") + codingPath_;
}

QString DecodingError::description() const {
    return QStringLiteral("Не удалось прочитать данные: неверный формат.");
}

}  // namespace kestrova
