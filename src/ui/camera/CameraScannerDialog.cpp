/*
 * Hosts a CameraQRScanner under a title and a close button, with an error label hidden until
 * needed. The scanner's codeFound is re-emitted as codeScanned and then accepts the dialog. Its
 * failed signal puts the message in place of the picture. Accept and reject both pass through
 * done(), which stops the camera first.
 */
#include "CameraScannerDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/camera/CameraQRScanner.h"

namespace kestrova {

CameraScannerDialog::CameraScannerDialog(QWidget* parent)
    : QDialog(parent), scanner_(new CameraQRScanner), error_(new QLabel) {
    setObjectName(QStringLiteral("cameraDialog"));
    setWindowTitle(QStringLiteral("Сканировать QR-код"));
    setModal(true);
    // Behind the lock screen: see ContentView::followCover.
    setProperty("dialog", QStringLiteral("transient"));
    auto* title = new QLabel(QStringLiteral("Сканировать QR-код"));
    title->setProperty("screenTitle", true);
    auto* close = new QPushButton(QStringLiteral("Закрыть"));
    close->setObjectName(QStringLiteral("closeCameraButton"));
    close->setProperty("secondaryButton", true);
    close->setAutoDefault(false);
    error_->setObjectName(QStringLiteral("cameraError"));
    error_->setProperty("errorText", true);
    error_->setWordWrap(true);
    error_->hide();

    auto* header = new QHBoxLayout;
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(close);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);
    column->addLayout(header);
    column->addWidget(scanner_);
    column->addWidget(error_);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(scanner_, &CameraQRScanner::codeFound, this, [this](const QString& text) {
        // Emitted before accept(), so receivers get the code while the dialog is still open.
        emit codeScanned(text);
        accept();
    });
    connect(scanner_, &CameraQRScanner::failed, this, [this](const QString& message) {
        error_->setText(message);
        error_->show();
        // Nothing will be seen: the empty picture goes, and the dialog with it shrinks to its
        // message.
        scanner_->hide();
        adjustSize();
    });
    // Started only after the connections, since start() can emit failed at once when the decoder
    // or the camera is missing; emitted any earlier, that message would be lost.
    scanner_->start();
}

QString CameraScannerDialog::error() const {
    return error_->text();
}

void CameraScannerDialog::done(int result) {
    // The camera goes with the dialog, not later when the widget is deleted.
    scanner_->stop();
    QDialog::done(result);
}

}  // namespace kestrova
