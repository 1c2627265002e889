/*
 * Supplies the user-facing Russian descriptions of the secure-store, local-lock and fingerprint
 * errors. In each switch, the last code breaks out, so the return after the switch is that code's
 * text. Keychain errors prefer the service's own detail over a generic wording chosen by status.
 */
#include "StorageErrors.h"

namespace kestrova {
namespace {

// The detail of a keychain failure whose service said nothing itself.
QString keychainDetail(KeychainStatus status) {
    // Success and failed have no specific wording, so they reach the generic Secret Service
    // failure text below.
    switch (status) {
        case KeychainStatus::success:
        case KeychainStatus::failed:
            break;
        case KeychainStatus::itemNotFound:
            return QStringLiteral("запись не найдена");
        case KeychainStatus::duplicateItem:
            return QStringLiteral("запись уже существует");
        case KeychainStatus::locked:
            return QStringLiteral("связка ключей заблокирована");
        case KeychainStatus::unavailable:
            return QStringLiteral("служба Secret Service недоступна");
    }
    return QStringLiteral("сбой службы Secret Service");
}

}  // namespace

QString SecureStoreError::description() const {
    switch (code_) {
        case Code::keychain:
            // A non-empty detail from the backend is shown as is. An empty detail falls back to
            // keychainDetail: for example, an empty detail with status locked shows the
            // locked-keychain phrase in the parentheses.
            return QStringLiteral("Ошибка хранилища ключей (") +
                   (keychain_.detail.isEmpty() ? keychainDetail(keychain_.status)
                                               : keychain_.detail) +
                   QStringLiteral(").");
        case Code::invalidCiphertext:
            return QStringLiteral("Не удалось расшифровать локальное хранилище.");
        case Code::vaultInUse:
            return QStringLiteral("Хранилище уже используется другим окном Kestrova.");
        // The missing-key message is the shared return after the switch.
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
            // The unavailable-fingerprint message is the return after the switch.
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
            // A device failure takes the scanner-error text returned after the switch.
            break;
    }
    return QStringLiteral("Ошибка сканера отпечатков.");
}

}  // namespace kestrova
