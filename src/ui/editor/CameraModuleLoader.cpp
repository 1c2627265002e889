#include "CameraModuleLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <QtDebug>

#include "ui/editor/CameraModule.h"

namespace kestrova {

CameraModule* cameraModule() {
    static CameraModule* const module = [] {
        QPluginLoader loader(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                             QStringLiteral(KESTROVA_CAMERA_MODULE));
        // The library stays loaded when the loader goes: only unload() would release it.
        auto* found = qobject_cast<CameraModule*>(loader.instance());
        if (!found) {
            qWarning("kestrova: no camera module: %s", qUtf8Printable(loader.errorString()));
        }
        return found;
    }();
    return module;
}

bool mayHaveCamera() {
    // Qt Multimedia finds cameras through the kernel's video devices, /dev/video0 and on.
    const QStringList devices =
        QDir(QStringLiteral("/dev"))
            .entryList({QStringLiteral("video*")}, QDir::Files | QDir::System);
    return !devices.isEmpty();
}

}  // namespace kestrova
