#pragma once

#include <QImage>

#include <vector>

namespace kestrova {

// Pictures of what the screens show, taken to look for QR codes on them. They stay in memory:
// nothing is written to disk.
namespace ScreenGrab {

// One picture per screen, on the main thread. Empty where the display server gives no
// pictures to applications (a Wayland session answers grabs with nothing).
std::vector<QImage> grabScreens();

}  // namespace ScreenGrab

}  // namespace kestrova
