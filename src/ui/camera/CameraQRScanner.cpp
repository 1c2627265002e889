#include "CameraQRScanner.h"

#include <QCamera>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent/QtConcurrentRun>

#include "app/scan/QRCodeReader.h"
#include "app/scan/QRDecoder.h"
#include "app/scan/QRDecoderModule.h"
#include "app/scan/ScanErrors.h"
#include "ui/theme/KestrovaTheme.h"

namespace kestrova {

CameraQRScanner::CameraQRScanner(QWidget* parent) : QWidget(parent), sink_(new QVideoSink(this)) {
    setObjectName(QStringLiteral("cameraView"));
    setFixedSize(560, 360);
    pool_.setMaxThreadCount(1);
    session_.setVideoSink(sink_);
    connect(sink_, &QVideoSink::videoFrameChanged, this, &CameraQRScanner::frameArrived);
    connect(&watcher_, &QFutureWatcher<QStringList>::finished, this,
            &CameraQRScanner::decodeFinished);
}

CameraQRScanner::~CameraQRScanner() {
    stop();
    // The frame being decoded belongs to the worker; it ends before the view's parts go.
    pool_.waitForDone();
}

void CameraQRScanner::start() {
    if (camera_ || stopped_) return;
    // Without the decoder no frame could be read: the camera is not worth turning on.
    try {
        decoder_ = &QRDecoderModule::decoder();
    } catch (const QRDecoderMissingError& error) {
        emit failed(error.description());
        return;
    }
    // The multimedia backend may hand out test frames without any device, so whether there is a
    // camera is decided by the device list alone.
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (QMediaDevices::videoInputs().isEmpty() || device.isNull()) {
        emit failed(QStringLiteral("Камера не найдена."));
        return;
    }
    camera_ = std::make_unique<QCamera>(device);
    connect(
        camera_.get(), &QCamera::errorOccurred, this,
        [this](QCamera::Error, const QString& reason) {
            emit failed(reason.isEmpty() ? QStringLiteral("Не удалось включить камеру.") : reason);
        });
    session_.setCamera(camera_.get());
    camera_->start();
}

void CameraQRScanner::stop() {
    stopped_ = true;
    if (!camera_) return;
    camera_->stop();
    session_.setCamera(nullptr);
    camera_.reset();
}

void CameraQRScanner::frameArrived(const QVideoFrame& frame) {
    if (stopped_ || !frame.isValid()) return;
    preview_ = frame.toImage();
    update();
    if (delivered_ || decoding_ || !decoder_ || preview_.isNull()) return;
    decoding_ = true;
    ++decodedFrames_;
    // The image is shared with the worker by value; the view never writes to it afterwards.
    const QImage picture = preview_;
    const QRDecoder* decoder = decoder_;
    watcher_.setFuture(
        QtConcurrent::run(&pool_, [picture, decoder] { return decoder->read(picture); }));
}

void CameraQRScanner::decodeFinished() {
    decoding_ = false;
    if (delivered_ || stopped_) return;
    const std::optional<QString> link = QRCodeReader::firstOTPAuthLink(watcher_.result());
    // Other codes (web links, anything else) are passed over and the camera keeps looking.
    if (!link) return;
    delivered_ = true;
    emit codeFound(*link);
}

void CameraQRScanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect(), 14, 14);
    painter.setClipPath(clip);
    painter.fillRect(rect(), KestrovaTheme::surface);
    if (preview_.isNull()) return;
    // Filled and cropped: the shorter side fits, the longer one is cut at both ends.
    const QSize filled = preview_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2),
                       filled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, preview_);
}

}  // namespace kestrova
