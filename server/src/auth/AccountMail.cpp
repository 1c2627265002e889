/*
 * Builds the subject and body of the letter that carries an e-mail code, choosing the wording by
 * purpose. The code and the shared lifetime sentence are substituted into each text.
 */
#include "AccountMail.h"

#include "auth/EmailCodeStore.h"

namespace kestrova::server::AccountMail {

Letter codeLetter(const QString& purpose, const QString& code, qint64 lifetimeMinutes) {
    // All three letters use this one sentence, so the lifetime wording stays the same across them.
    const QString lifetime =
        QStringLiteral("Код действует %1 мин. и подходит только один раз.").arg(lifetimeMinutes);
    // Purposes are compared as strings against the CodePurpose values.
    if (purpose == CodePurpose::verify) {
        // The two-argument arg fills %1 with the code and %2 with the lifetime in one pass, so
        // neither value is scanned again for markers.
        return {QStringLiteral("Подтверждение email в Kestrova"),
                QStringLiteral("Код подтверждения адреса:\n\n%1\n\n%2\n\n"
                               "Если вы не создавали аккаунт Kestrova, просто проигнорируйте "
                               "это письмо.\n")
                    .arg(code, lifetime)};
    }
    if (purpose == CodePurpose::reset) {
        // The desktop client has no separate reset screen: the code signs in through "Войти
        // по коду из email", which removes the old password, and the account screen then
        // offers "Задать пароль".
        return {QStringLiteral("Восстановление пароля Kestrova"),
                QStringLiteral("Чтобы задать новый пароль, выберите в Kestrova «Войти по коду "
                               "из email» и введите код:\n\n%1\n\n%2 После входа старый пароль "
                               "перестанет действовать, а все другие сеансы будут завершены: "
                               "задайте новый пароль в настройках аккаунта.\n\n"
                               "Если вы не запрашивали восстановление, проигнорируйте письмо: "
                               "пароль останется прежним.\n")
                    .arg(code, lifetime)};
    }
    // Any purpose other than verify and reset, sign-in among them, gets the sign-in letter.
    return {QStringLiteral("Код для входа в Kestrova"),
            QStringLiteral("Код для входа в Kestrova:\n\n%1\n\n%2\n\n"
                           "Если вы не запрашивали код, просто проигнорируйте это письмо.\n")
                .arg(code, lifetime)};
}

}  // namespace kestrova::server::AccountMail
