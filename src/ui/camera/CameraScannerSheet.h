#pragma once

#include <QDialog>

class QLabel;

namespace kestrova {

class CameraQRScanner;

// The camera sheet over the editor. The first otpauth code seen is handed on and the sheet
// closes; a camera failure stays on the sheet in red. Closing it releases the camera.
class CameraScannerSheet : public QDialog {
    Q_OBJECT

public:
    explicit CameraScannerSheet(QWidget* parent = nullptr);

    CameraQRScanner* scanner() const { return scanner_; }
    QString error() const;

    void done(int result) override;

signals:
    // onCode: delivered once, before the sheet closes.
    void codeScanned(const QString& text);

private:
    CameraQRScanner* scanner_;
    QLabel* error_;
};

}  // namespace kestrova
