#pragma once

#include <QImage>
#include <QStringList>
#include <QtPlugin>

namespace kestrova {

// What the QR module (src/app/qrdecoder) gives the scanners: finding QR codes in a picture. The
// decoder library is only needed when a picture or the camera is scanned; loaded with the program
// it would cost every start time and memory, so the module is loaded on first use
// (QRDecoderModule.h).
class QRDecoder {
public:
    virtual ~QRDecoder() = default;

    // The text of every QR code in the picture, in the detector's order (top row first, then left
    // to right). Codes without a text are skipped. Any QImage format; transparency reads as
    // white. Safe on any thread, several at once.
    virtual QStringList read(const QImage& image) const = 0;
};

}  // namespace kestrova

#define KestrovaQRDecoder_iid "org.kestrova.desktop.QRDecoder/1"
Q_DECLARE_INTERFACE(kestrova::QRDecoder, KestrovaQRDecoder_iid)
