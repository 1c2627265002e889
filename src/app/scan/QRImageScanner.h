#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <vector>

#include "core/async/SerialExecutor.h"

namespace kestrova {

// Reads QR codes from pictures on a thread of its own, one picture at a time. Each dialog that
// scans makes one and drops it with the dialog.
class QRImageScanner {
public:
    // The first otpauth link among the codes of the image file at `path`, unchanged. Throws
    // QRScanError when there is none, or the image's FileError or ImageReadError; all three
    // throw QRDecoderMissingError without the QR module.
    QCoro::Task<QString> scan(QString path);
    // The same for a picture already in memory (pasted or dropped image data).
    QCoro::Task<QString> scan(QImage image);
    // The texts of every QR code in the pictures (several screens), in order, each text once.
    QCoro::Task<QStringList> readAll(std::vector<QImage> images);

private:
    SerialExecutor executor_;
};

}  // namespace kestrova
