/*
 * Makes a row's text for an account's code, and the clipboard text from it; forCopy() undoes
 * display() by dropping the no-break space.
 */
#include "CodeText.h"

#include <exception>

#include "core/otp/TOTPGenerator.h"

namespace kestrova::CodeText {

QString display(const OTPAccount& account, const QDateTime& time) {
    QString code;
    try {
        code = TOTPGenerator::generate(account.secretBase32, time, account.algorithm,
                                       account.digits, account.periodSeconds);
    } catch (const std::exception&) {
        return QStringLiteral("Ошибка");
    }
    // Odd lengths put the shorter part first: "1234567" shows as "123 4567".
    const qsizetype half = code.size() / 2;
    return code.left(half) + QChar(0x00A0) + code.mid(half);
}

QString forCopy(const QString& displayed) {
    QString digits;
    for (const QChar c : displayed) {
        if (!c.isSpace()) digits.append(c);
    }
    return digits;
}

}  // namespace kestrova::CodeText
