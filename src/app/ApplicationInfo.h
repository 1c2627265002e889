#pragma once

#include <QString>
#include <QUrl>

namespace kestrova::ApplicationInfo {

// Fixed at build time (CMake cache variables KESTROVA_BUNDLE_ID and KESTROVA_SYNC_URL).
QString bundleIdentifier();
QUrl syncServiceURL();

}  // namespace kestrova::ApplicationInfo
