#pragma once

#include <QObject>

#include "ui/editor/CameraModule.h"

namespace kestrova {

// The entry of the camera module: the one object QPluginLoader hands the editor.
class CameraPlugin : public QObject, public CameraModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KestrovaCameraModule_iid)
    Q_INTERFACES(kestrova::CameraModule)

public:
    QDialog* createDialog(QWidget* parent, std::function<void(const QString&)> onCode) override;
};

}  // namespace kestrova
