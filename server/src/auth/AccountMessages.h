#pragma once

#include <QString>

// The "message" texts of the "auth/…" routes, as the client shows them to the user.
namespace kestrova::server::AccountMessages {

inline const QString unauthorized = QStringLiteral("Требуется авторизация.");
inline const QString sessionExpired = QStringLiteral("Сессия истекла.");
inline const QString wrongCredentials = QStringLiteral("Неверный email или пароль.");
inline const QString emailTaken = QStringLiteral("Этот email уже зарегистрирован.");
inline const QString invalidEmail = QStringLiteral("Некорректный адрес email.");
inline const QString passwordTooLong = QStringLiteral("Пароль слишком длинный.");
inline const QString wrongCode = QStringLiteral("Неверный или устаревший код.");
inline const QString codeExhausted =
    QStringLiteral("Слишком много неверных попыток. Запросите новый код.");
inline const QString wrongCurrentPassword = QStringLiteral("Неверный текущий пароль.");
inline const QString wrongPassword = QStringLiteral("Неверный пароль.");
inline const QString tooManyAttempts = QStringLiteral("Слишком много попыток. Повторите позже.");
inline const QString mailFailed = QStringLiteral("Не удалось отправить письмо. Повторите позже.");
inline const QString busy = QStringLiteral("Сервер перегружен. Повторите позже.");
// A signed-in account whose address was never proved: the vault stays closed until it is.
inline const QString addressNotVerified = QStringLiteral(
    "Адрес email не подтверждён. Введите код из письма, чтобы синхронизировать коды.");

// "Пароль должен содержать не менее 8 символов."
QString passwordTooShort(int minimumLength);

}  // namespace kestrova::server::AccountMessages
