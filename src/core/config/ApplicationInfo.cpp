#include "ApplicationInfo.h"

namespace kestrova::ApplicationInfo {

QString bundleIdentifier() {
    return QStringLiteral(KESTROVA_BUNDLE_ID);
}

QUrl syncServiceURL() {
    return QUrl(QStringLiteral(KESTROVA_SYNC_URL), QUrl::StrictMode);
}

}  // namespace kestrova::ApplicationInfo
