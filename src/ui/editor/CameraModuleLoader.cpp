#include "CameraModuleLoader.h"

#include <QCoreApplication>
#include <QPluginLoader>
#include <QtDebug>

#include "editor/CameraModule.h"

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

}  // namespace kestrova
