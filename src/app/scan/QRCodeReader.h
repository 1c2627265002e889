#pragma once

#include <QImage>
#include <QStringList>

#include <optional>

namespace kestrova {

// Finding QR codes in a picture (ZXing) and picking the otpauth links among their texts.
namespace QRCodeReader {

// The text of every QR code in the picture, in the detector's order (top row first, then left
// to right). Codes without a text are skipped. Any QImage format; transparency reads as white.
QStringList read(const QImage& image);

// True when the text, lower-cased, begins with "otpauth://".
bool isOTPAuthLink(const QString& text);

// The first text that is an otpauth link, unchanged.
std::optional<QString> firstOTPAuthLink(const QStringList& texts);

}  // namespace QRCodeReader

}  // namespace kestrova
