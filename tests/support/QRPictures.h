#pragma once

// QR codes drawn by ZXing's writer, for tests that read them back from pictures.

#include <QImage>
#include <QPoint>
#include <QString>

#include <utility>
#include <vector>

namespace kestrova::test {

// A black-on-white QR code of `text`, `moduleSize` pixels a module, with a quiet zone of four
// modules.
QImage qrCode(const QString& text, int moduleSize = 6);

// A white picture of `size` with each code drawn at its top-left corner.
QImage pictureWith(QSize size, const std::vector<std::pair<QImage, QPoint>>& codes);

// A link that makes a valid account "Example" / "alice@example.com".
inline const QString totpLink = QStringLiteral(
    "otpauth://totp/Example:alice@example.com?secret=JBSWY3DPEHPK3PXP&issuer=Example");

}  // namespace kestrova::test
