/*
 * Normalises typed e-mail addresses and checks new passwords for the account routes. Any refusal
 * is thrown as HttpFailure 400 with an AccountMessages text.
 */
#include "AccountInput.h"

#include <QList>

#include <algorithm>

#include "auth/AccountMessages.h"
#include "http/HttpFailure.h"

namespace kestrova::server::AccountInput {

namespace {
constexpr qsizetype maximumEmailLength = 254;
// Argon2 takes any length, but hashing megabytes on request is a gift to an attacker.
constexpr qsizetype maximumPasswordLength = 1024;

bool forbiddenInAddress(QChar c) {
    return c.isSpace() || c.category() == QChar::Other_Control ||
           QStringLiteral("<>()[],;:\"\\").contains(c);
}
}  // namespace

QString email(const QString& typed) {
    const QString address = typed.trimmed().toLower();
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // The first and last '@' must coincide, so there is exactly one. at > 0 requires a local part
    // and at < size - 1 a domain: "a@b" passes, while "@b", "a@" and "a@b@c" do not. Length is
    // measured after trimming.
    const bool shaped = at > 0 && at < address.size() - 1 &&
                        address.indexOf(QLatin1Char('@')) == at &&
                        address.size() <= maximumEmailLength &&
                        std::none_of(address.begin(), address.end(), forbiddenInAddress);
    if (!shaped) throw HttpFailure(400, AccountMessages::invalidEmail);
    return address;
}

void newPassword(const QString& password, const AccountsSettings& settings) {
    // Counting UCS-4 units counts a surrogate pair once: an emoji is 1 toward the minimum, not 2
    // UTF-16 units.
    const qsizetype length = password.toUcs4().size();
    if (length < settings.minimumPasswordLength) {
        throw HttpFailure(400, AccountMessages::passwordTooShort(settings.minimumPasswordLength));
    }
    if (length > maximumPasswordLength) throw HttpFailure(400, AccountMessages::passwordTooLong);
}

}  // namespace kestrova::server::AccountInput
