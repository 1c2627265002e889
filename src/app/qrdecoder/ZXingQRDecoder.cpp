#include "ZXingQRDecoder.h"

#include <QPainter>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace kestrova {
namespace {

// ZXing reads luminance; a transparent background (common in exported QR pictures) would turn
// black and hide the code, so it is laid on white first.
QImage luminance(const QImage& image) {
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_Grayscale8);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

}  // namespace

QStringList ZXingQRDecoder::read(const QImage& image) const {
    if (image.isNull()) return {};
    const QImage gray = luminance(image);
    // The row stride matters: Qt pads rows to 4 bytes, so odd widths would read as sheared.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryDownscale(true);
    QStringList texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid()) continue;
        const std::string text = result.text();
        if (!text.empty()) texts.append(QString::fromStdString(text));
    }
    return texts;
}

}  // namespace kestrova
