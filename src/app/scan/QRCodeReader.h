#pragma once

#include <QStringList>

#include <optional>

namespace kestrova {

// Picking the otpauth links among the texts of QR codes (the codes themselves are found by the
// QR module: QRDecoder.h).
namespace QRCodeReader {

// True when the text, lower-cased, begins with "otpauth://".
bool isOTPAuthLink(const QString& text);

// The first text that is an otpauth link, unchanged.
std::optional<QString> firstOTPAuthLink(const QStringList& texts);

}  // namespace QRCodeReader

}  // namespace kestrova
