#include "QRImageScanner.h"

#include "scan/ImageLoader.h"
#include "scan/QRCodeReader.h"
#include "scan/ScanErrors.h"

namespace kestrova {
namespace {

QString firstLinkOrThrow(const QStringList& texts) {
    std::optional<QString> link = QRCodeReader::firstOTPAuthLink(texts);
    if (!link) throw QRScanError(QRScanError::Code::notFound);
    return *link;
}

}  // namespace

QCoro::Task<QString> QRImageScanner::scan(QString path) {
    auto work = executor_.run(
        [path] { return firstLinkOrThrow(QRCodeReader::read(ImageLoader::load(path))); });
    co_return co_await std::move(work);
}

QCoro::Task<QString> QRImageScanner::scan(QImage image) {
    auto work = executor_.run(
        [image] { return firstLinkOrThrow(QRCodeReader::read(ImageLoader::fit(image))); });
    co_return co_await std::move(work);
}

QCoro::Task<QStringList> QRImageScanner::readAll(std::vector<QImage> images) {
    auto work = executor_.run([images = std::move(images)] {
        QStringList texts;
        for (const QImage& image : images) {
            for (const QString& text : QRCodeReader::read(ImageLoader::fit(image))) {
                if (!texts.contains(text)) texts.append(text);
            }
        }
        return texts;
    });
    co_return co_await std::move(work);
}

}  // namespace kestrova
