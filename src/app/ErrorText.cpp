/*
 * Maps a caught exception to the text shown to the user: a LocalizedError's description, otherwise
 * one fixed sentence.
 */
#include "ErrorText.h"

#include "core/errors/LocalizedError.h"

namespace kestrova {

QString errorText(const std::exception& error) {
    if (const auto* localized = dynamic_cast<const LocalizedError*>(&error)) {
        return localized->description();
    }
    return QStringLiteral("Не удалось выполнить операцию.");
}

}  // namespace kestrova
