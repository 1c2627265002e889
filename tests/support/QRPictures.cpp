/*
 * Renders ZXing's QR bit matrix into a QImage by hand, one filled square for each set module, and
 * composes such images onto white pictures.
 */
#include "QRPictures.h"

#include <QPainter>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace kestrova::test {

QImage qrCode(const QString& text, int moduleSize) {
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setMargin(0)
                                        .encode(text.toStdString(), 0, 0);
    const int quiet = 4;
    // The quiet zone comes from offsetting every module four places, e.g. a 21-module code at 6
    // pixels a module gives a side of (21 + 8) × 6 = 174 pixels.
    const int side = (matrix.width() + 2 * quiet) * moduleSize;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            if (!matrix.get(x, y)) continue;
            painter.fillRect((x + quiet) * moduleSize, (y + quiet) * moduleSize, moduleSize,
                             moduleSize, Qt::black);
        }
    }
    return image;
}

QImage pictureWith(QSize size, const std::vector<std::pair<QImage, QPoint>>& codes) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const auto& [code, at] : codes) painter.drawImage(at, code);
    return image;
}

}  // namespace kestrova::test
