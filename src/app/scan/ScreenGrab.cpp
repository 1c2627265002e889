#include "ScreenGrab.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <chrono>

#include "app/scan/PortalScreenshot.h"

namespace kestrova::ScreenGrab {
namespace {

// The portal may first ask the user whether the application may take screenshots.
constexpr std::chrono::minutes portalTimeout{2};

}  // namespace

std::vector<QImage> grabDirectly() {
    std::vector<QImage> pictures;
    for (QScreen* screen : QGuiApplication::screens()) {
        // Window 0 is the root window: the whole screen under X11.
        QImage picture = screen->grabWindow(0).toImage();
        if (!picture.isNull()) pictures.push_back(std::move(picture));
    }
    return pictures;
}

QCoro::Task<std::vector<QImage>> grabScreens() {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        co_return grabDirectly();
    }
    co_return co_await PortalScreenshot::grab(QDBusConnection::sessionBus(), portalTimeout);
}

}  // namespace kestrova::ScreenGrab
