#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QMediaCaptureSession>
#include <QStringList>
#include <QThreadPool>
#include <QWidget>

#include <memory>

class QCamera;
class QVideoFrame;
class QVideoSink;

namespace kestrova {

class QRDecoder;

// The live camera picture, filled to the view and cropped, with every frame searched for a QR
// code holding an otpauth link. Decoding runs off the main thread, one frame at a time: frames
// that arrive meanwhile are shown but not decoded. One view reports at most one code.
class CameraQRScanner : public QWidget {
    Q_OBJECT
    // For those that hold the view through the module's interface only.
    Q_PROPERTY(bool decoding READ isDecoding)
    Q_PROPERTY(int decodedFrames READ decodedFrames)

public:
    explicit CameraQRScanner(QWidget* parent = nullptr);
    ~CameraQRScanner() override;

    // Starts the default camera, or reports "Камера не найдена." when there is none, or that the
    // QR module is missing.
    void start();
    // Releases the camera; frames that still arrive are ignored.
    void stop();

    // Where the camera's frames arrive. Frames set on it by anyone else take the same path.
    QVideoSink* videoSink() const { return sink_; }
    bool isDecoding() const { return decoding_; }
    // How many frames have been handed to the decoder so far.
    int decodedFrames() const { return decodedFrames_; }

signals:
    // The first otpauth link seen, unchanged (onCode).
    void codeFound(const QString& text);
    // The camera could not be used (onError).
    void failed(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void frameArrived(const QVideoFrame& frame);
    void decodeFinished();

    QThreadPool pool_;
    QFutureWatcher<QStringList> watcher_;
    QMediaCaptureSession session_;
    std::unique_ptr<QCamera> camera_;
    QVideoSink* sink_;
    QImage preview_;
    const QRDecoder* decoder_ = nullptr;  // the QR module's, found by start()
    bool stopped_ = false;
    bool decoding_ = false;
    bool delivered_ = false;
    int decodedFrames_ = 0;
};

}  // namespace kestrova
