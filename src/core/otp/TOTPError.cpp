/*
 * Maps each code-generation error to its fixed user-facing message in Russian.
 */
#include "TOTPError.h"

namespace kestrova {

QString TOTPError::description() const {
    switch (code_) {
        case Code::invalidDigits:
            return QStringLiteral("Количество цифр должно быть от 6 до 10.");
        case Code::invalidPeriod:
            return QStringLiteral("Период должен быть больше нуля.");
        case Code::invalidTime:
            return QStringLiteral("Время должно быть не раньше 1970 года.");
    }
    // Reached only for a value outside the three codes.
    return {};
}

}  // namespace kestrova
