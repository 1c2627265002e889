/*
 * Titles an account as "issuer (label)", falling back to displayName when either part is blank or
 * both are the same.
 */
#include "AccountTitle.h"

namespace kestrova::AccountTitle {

QString of(const OTPAccount& account) {
    const QString issuer = account.issuer.value_or(QString()).trimmed();
    const QString label = account.label.trimmed();
    if (issuer.isEmpty() || label.isEmpty() || issuer == label) return account.displayName();
    return issuer + QStringLiteral(" (") + label + QLatin1Char(')');
}

}  // namespace kestrova::AccountTitle
