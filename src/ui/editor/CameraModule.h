#pragma once

#include <QString>
#include <QtPlugin>

#include <functional>

class QDialog;
class QWidget;

namespace kestrova {

// What the camera module (src/ui/camera) gives the editor. The camera needs Qt Multimedia, and
// through it PulseAudio and GStreamer: loaded with the program, they would cost every start
// time and memory for a dialog most starts never open, so the module is loaded on first use
// (cameraModule(), CameraModuleLoader.h).
class CameraModule {
public:
    virtual ~CameraModule() = default;

    // A new camera dialog over `parent`, already looking for a code. `onCode` is called with the
    // first otpauth link seen, once, before the dialog closes; closing the dialog releases the
    // camera.
    virtual QDialog* createDialog(QWidget* parent, std::function<void(const QString&)> onCode) = 0;
};

}  // namespace kestrova

#define KestrovaCameraModule_iid "org.kestrova.desktop.CameraModule/1"
Q_DECLARE_INTERFACE(kestrova::CameraModule, KestrovaCameraModule_iid)
