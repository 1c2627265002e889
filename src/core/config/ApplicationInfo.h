#pragma once

#include <QString>
#include <QUrl>

namespace kestrova::ApplicationInfo {

// Fixed at build time (CMake cache variables KESTROVA_BUNDLE_ID and KESTROVA_SYNC_URL); this is
// the one place that reads them.

// The bundle identifier: the desktop file's name and the keychain service name.
QString bundleIdentifier();
// The sync service's base URL, parsed strictly.
QUrl syncServiceURL();

}  // namespace kestrova::ApplicationInfo
