#pragma once

#include <QDialog>

class QLabel;

namespace kestrova {

class CameraQRScanner;

// The camera dialog over the editor. The first otpauth code seen is handed on and the dialog
// closes; a camera failure stays on the dialog in red. Closing it releases the camera.
class CameraScannerDialog : public QDialog {
    Q_OBJECT

public:
    explicit CameraScannerDialog(QWidget* parent = nullptr);

    CameraQRScanner* scanner() const { return scanner_; }
    QString error() const;

    void done(int result) override;

signals:
    // onCode: delivered once, before the dialog closes.
    void codeScanned(const QString& text);

private:
    CameraQRScanner* scanner_;
    QLabel* error_;
};

}  // namespace kestrova
