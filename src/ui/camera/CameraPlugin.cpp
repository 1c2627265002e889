#include "CameraPlugin.h"

#include "camera/CameraScannerSheet.h"

namespace kestrova {

QDialog* CameraPlugin::createSheet(QWidget* parent, std::function<void(const QString&)> onCode) {
    auto* sheet = new CameraScannerSheet(parent);
    connect(sheet, &CameraScannerSheet::codeScanned, sheet, std::move(onCode));
    return sheet;
}

}  // namespace kestrova
