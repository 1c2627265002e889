/*
 * Runs QR decoding jobs on the serial executor. Each method gets the decoder on the caller's
 * thread, then queues loading or fitting, decoding and link selection, and resumes with the result
 * or with the job's exception.
 */
#include "QRImageScanner.h"

#include "app/scan/ImageLoader.h"
#include "app/scan/QRCodeReader.h"
#include "app/scan/QRDecoder.h"
#include "app/scan/QRDecoderModule.h"
#include "app/scan/ScanErrors.h"

namespace kestrova {
namespace {

QString firstLinkOrThrow(const QStringList& texts) {
    std::optional<QString> link = QRCodeReader::firstOTPAuthLink(texts);
    if (!link) throw QRScanError(QRScanError::Code::notFound);
    return *link;
}

}  // namespace

// Each operation finds the decoder here, on the calling (main) thread, before its work is queued.
QCoro::Task<QString> QRImageScanner::scan(QString path) {
    // QRDecoderModule::decoder() throws QRDecoderMissingError here, before anything is queued.
    const QRDecoder* decoder = &QRDecoderModule::decoder();
    auto work = executor_.run(
        [path, decoder] { return firstLinkOrThrow(decoder->read(ImageLoader::load(path))); });
    co_return co_await std::move(work);
}

QCoro::Task<QString> QRImageScanner::scan(QImage image) {
    const QRDecoder* decoder = &QRDecoderModule::decoder();
    auto work = executor_.run(
        [image, decoder] { return firstLinkOrThrow(decoder->read(ImageLoader::fit(image))); });
    co_return co_await std::move(work);
}

QCoro::Task<QStringList> QRImageScanner::readAll(std::vector<QImage> images) {
    const QRDecoder* decoder = &QRDecoderModule::decoder();
    auto work = executor_.run([images = std::move(images), decoder] {
        QStringList texts;
        for (const QImage& image : images) {
            for (const QString& text : decoder->read(ImageLoader::fit(image))) {
                // The linear check keeps first-seen order across screens, so a code visible on two
                // screens appears once.
                if (!texts.contains(text)) texts.append(text);
            }
        }
        return texts;
    });
    co_return co_await std::move(work);
}

}  // namespace kestrova
