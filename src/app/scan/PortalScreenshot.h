#pragma once

#include <QDBusConnection>
#include <QImage>

#include <QCoro/QCoroTask>

#include <chrono>
#include <vector>

namespace kestrova {

// A picture of the whole desktop from the desktop portal's Screenshot interface, for sessions
// (Wayland) where applications cannot grab the screen themselves.
namespace PortalScreenshot {

// Asks the portal on `bus` for a screenshot without its interactive dialog. The portal hands
// the picture over as a file of its choosing; it is read into memory and removed at once.
// Empty when there is no portal, the user refused, or no answer came within `timeout`.
QCoro::Task<std::vector<QImage>> grab(QDBusConnection bus, std::chrono::milliseconds timeout);

}  // namespace PortalScreenshot

}  // namespace kestrova
