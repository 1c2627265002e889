/*
 * Builds the Russian user-facing message for a Base32 error, and appends the offending character
 * for invalidCharacter.
 */
#include "Base32Error.h"

namespace kestrova {

QString Base32Error::description() const {
    switch (code_) {
        case Code::invalidCharacter:
            return QStringLiteral("Недопустимый символ Base32: ") + character_;
        case Code::emptySecret:
            return QStringLiteral("Секрет не может быть пустым.");
    }
    return {};
}

}  // namespace kestrova
