/*
 * Builds the user-facing Russian text for each storage error code; a keychain error shows its
 * numeric status in parentheses.
 */
#include "storage/SecureStoreError.h"

namespace kestrova {

QString SecureStoreError::description() const {
    switch (code_) {
    case Code::keychain:
        return QStringLiteral("Ошибка Keychain (") + QString::number(status_) + QStringLiteral(").");
    case Code::invalidCiphertext:
        return QStringLiteral("Не удалось расшифровать локальное хранилище.");
    // This case breaks out so the return after the switch gives its message.
    case Code::missingMasterKey:
        break;
    }
    return QStringLiteral(
        "Ключ локального хранилища отсутствует. Не добавляйте новые коды: восстановите данные из "
        "резервной копии или снова синхронизируйте их после входа.");
}

}  // namespace kestrova
