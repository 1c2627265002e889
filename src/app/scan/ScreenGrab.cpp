#include "ScreenGrab.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace kestrova::ScreenGrab {

std::vector<QImage> grabScreens() {
    std::vector<QImage> pictures;
    for (QScreen* screen : QGuiApplication::screens()) {
        // Window 0 is the root window: the whole screen under X11.
        QImage picture = screen->grabWindow(0).toImage();
        if (!picture.isNull()) pictures.push_back(std::move(picture));
    }
    return pictures;
}

}  // namespace kestrova::ScreenGrab
