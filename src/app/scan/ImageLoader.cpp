#include "ImageLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include "app/scan/ScanErrors.h"
#include "core/errors/FileError.h"

namespace kestrova::ImageLoader {
namespace {

QSize boundedSize(const QSize& size) {
    if (size.width() <= maximumSide && size.height() <= maximumSide) return size;
    return size.scaled(maximumSide, maximumSide, Qt::KeepAspectRatio);
}

bool exceedsLimit(const QSize& size) {
    return qint64(size.width()) * qint64(size.height()) > maximumPixels;
}

}  // namespace

QImage load(const QString& path) {
    const QString name = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.exists()) throw FileError(name, QStringLiteral("файл не найден"));
    if (info.isDir()) throw ImageReadError(ImageReadError::Code::unsupportedFormat);

    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        if (reader.error() == QImageReader::DeviceError)
            throw FileError(name, reader.errorString());
        throw ImageReadError(ImageReadError::Code::unsupportedFormat);
    }
    // The size comes from the header alone; the decoder then produces the bounded size directly
    // where it can, so a huge picture is never expanded in full.
    const QSize size = reader.size();
    if (size.isValid()) {
        if (exceedsLimit(size)) throw ImageReadError(ImageReadError::Code::tooLarge);
        if (boundedSize(size) != size) reader.setScaledSize(boundedSize(size));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        if (reader.error() == QImageReader::DeviceError)
            throw FileError(name, reader.errorString());
        // Qt refuses what would exceed its allocation limit before decoding anything.
        const qint64 limitBytes = qint64(QImageReader::allocationLimit()) << 20;
        if (size.isValid() && limitBytes > 0 &&
            qint64(size.width()) * size.height() * 4 > limitBytes) {
            throw ImageReadError(ImageReadError::Code::tooLarge);
        }
        throw ImageReadError(ImageReadError::Code::unreadable);
    }
    // A format that does not report its size before decoding is bounded afterwards.
    return fit(image);
}

QImage fit(const QImage& image) {
    const QSize bounded = boundedSize(image.size());
    if (bounded == image.size()) return image;
    return image.scaled(bounded, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace kestrova::ImageLoader
