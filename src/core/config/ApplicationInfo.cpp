/*
 * Supplies the application ID and the sync service URL from build-time macros. syncServiceURL lets
 * a non-empty KESTROVA_SYNC_URL replace the built-in URL only when isUsableSyncServiceURL accepts
 * it, and that check in turn requires isProtectedTransport. Otherwise it logs the rejected value
 * and keeps the built-in one, which is not checked.
 */
#include "ApplicationInfo.h"

#include <QHostAddress>
#include <QLoggingCategory>

namespace kestrova::ApplicationInfo {

namespace {
Q_LOGGING_CATEGORY(applicationInfoLog, "kestrova.config")

bool isLoopbackHost(const QString& host) {
    // Only the literal name localhost, in any case, counts; other host names parse to a null
    // address and count as not loopback.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
}  // namespace

QString applicationId() {
    return QStringLiteral(KESTROVA_APP_ID);
}

QUrl syncServiceURL() {
    const QUrl builtIn(QStringLiteral(KESTROVA_SYNC_URL), QUrl::StrictMode);
    const QString override = qEnvironmentVariable("KESTROVA_SYNC_URL");
    if (override.isEmpty()) return builtIn;
    const QUrl url(override, QUrl::StrictMode);
    if (isUsableSyncServiceURL(url)) return url;
    // The value is a URL the user chose, not a secret: naming it helps find the mistake.
    qCWarning(applicationInfoLog).noquote()
        << "KESTROVA_SYNC_URL is ignored: it must be absolute, end in '/', and use https unless "
           "the host is loopback:"
        << override;
    return builtIn;
}

bool isUsableSyncServiceURL(const QUrl& url) {
    // The trailing "/" is required: a path of "/api" fails, "/api/" passes.
    const bool wellFormed = url.isValid() && !url.isRelative() && !url.host().isEmpty() &&
                            url.path().endsWith(QLatin1Char('/'));
    return wellFormed && isProtectedTransport(url);
}

bool isProtectedTransport(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

}  // namespace kestrova::ApplicationInfo
