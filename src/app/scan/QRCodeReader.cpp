/*
 * Checks QR texts for the otpauth scheme prefix, ignoring case, and returns the first match in
 * list order; an empty list gives nullopt.
 */
#include "QRCodeReader.h"

namespace kestrova::QRCodeReader {

bool isOTPAuthLink(const QString& text) {
    return text.startsWith(QStringLiteral("otpauth://"), Qt::CaseInsensitive);
}

std::optional<QString> firstOTPAuthLink(const QStringList& texts) {
    for (const QString& text : texts) {
        if (isOTPAuthLink(text)) return text;
    }
    return std::nullopt;
}

}  // namespace kestrova::QRCodeReader
