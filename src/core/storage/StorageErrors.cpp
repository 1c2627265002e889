#include "StorageErrors.h"

namespace kestrova {

QString SecureStoreError::description() const {
    switch (code_) {
        case Code::keychain:
            return QStringLiteral("Ошибка хранилища ключей (") + QString::number(status_) +
                   QStringLiteral(").");
        case Code::invalidCiphertext:
            return QStringLiteral("Не удалось расшифровать локальное хранилище.");
        case Code::vaultInUse:
            return QStringLiteral("Хранилище уже используется другим окном Kestrova.");
        case Code::missingMasterKey:
            break;
    }
    return QStringLiteral(
        "Ключ локального хранилища отсутствует. Не добавляйте новые коды: восстановите данные из "
        "резервной копии или снова синхронизируйте их после входа.");
}

QString LocalLockError::description() const {
    switch (code_) {
        case Code::weakPIN:
            return QStringLiteral("PIN должен содержать минимум 4 цифры.");
        case Code::invalidPIN:
            return QStringLiteral("Неверный PIN.");
        case Code::biometricsUnavailable:
            break;
    }
    return QStringLiteral("Вход по отпечатку пальца недоступен на этом компьютере.");
}

QString BiometricError::description() const {
    switch (code_) {
        case Code::failed:
            return QStringLiteral("Отпечаток не распознан.");
        case Code::cancelled:
            return QStringLiteral("Проверка отпечатка отменена.");
        case Code::fallback:
            return QStringLiteral("Выбран вход по PIN.");
        case Code::device:
            break;
    }
    return QStringLiteral("Ошибка сканера отпечатков.");
}

}  // namespace kestrova
