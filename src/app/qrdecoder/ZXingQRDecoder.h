#pragma once

#include <QObject>

#include "app/scan/QRDecoder.h"

namespace kestrova {

// The entry of the QR module: the one object QPluginLoader hands the scanners, decoding with
// ZXing.
class ZXingQRDecoder : public QObject, public QRDecoder {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KestrovaQRDecoder_iid)
    Q_INTERFACES(kestrova::QRDecoder)

public:
    QStringList read(const QImage& image) const override;
};

}  // namespace kestrova
