#pragma once

#include <QImage>

#include <QCoro/QCoroTask>

#include <vector>

namespace kestrova {

// Pictures of what the screens show, taken to look for QR codes on them.
namespace ScreenGrab {

// One picture per screen. Under X11 they are grabbed directly and never leave memory. A Wayland
// session gives applications no pictures of the screen: there the desktop portal is asked for
// one (PortalScreenshot), which passes it through a file that is removed as soon as it is read.
// Empty when no picture could be had.
QCoro::Task<std::vector<QImage>> grabScreens();

// The direct grab alone; empty where the display server refuses it.
std::vector<QImage> grabDirectly();

}  // namespace ScreenGrab

}  // namespace kestrova
