/*
 * Creates the scanner dialog and wires its scanned code to onCode, with the dialog as the
 * connection's context.
 */
#include "CameraPlugin.h"

#include "ui/camera/CameraScannerDialog.h"

namespace kestrova {

QDialog* CameraPlugin::createDialog(QWidget* parent, std::function<void(const QString&)> onCode) {
    auto* dialog = new CameraScannerDialog(parent);
    connect(dialog, &CameraScannerDialog::codeScanned, dialog, std::move(onCode));
    return dialog;
}

}  // namespace kestrova
