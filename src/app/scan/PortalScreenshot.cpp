/*
 * Asks the desktop portal's Screenshot method over D-Bus for a capture without a dialog, and waits
 * for the Response signal of its Request object. grab() subscribes on the predicted request path
 * before the call, moves the subscription if the reply names another path, then waits up to the
 * timeout for PortalResponse to hold an answer. On success the file behind the answer's URI is
 * loaded and deleted. Each failure gives an empty vector.
 */
#include "PortalScreenshot.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QFile>
#include <QScopeGuard>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroDBus>
#include <QCoro/QCoroSignal>

#include <exception>

#include "app/scan/ImageLoader.h"
#include "app/scan/PortalResponse.h"

namespace kestrova::PortalScreenshot {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString responseSignal = QStringLiteral("Response");

// The request object the portal will answer on, known before the call so that no answer is
// missed: its path is fixed by the caller's bus name and the token it chose.
QString requestPath(const QDBusConnection& bus, const QString& token) {
    // Example: the base service ":1.42" becomes "1_42", giving
    // /org/freedesktop/portal/desktop/request/1_42/kestrova followed by the hex token.
    QString sender = bus.baseService();
    if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

bool listen(QDBusConnection& bus, const QString& path, PortalResponse* listener) {
    return bus.connect(portalService, path, requestInterface, responseSignal, listener,
                       SLOT(onResponse(uint, QVariantMap)));
}

void stopListening(QDBusConnection& bus, const QString& path, PortalResponse* listener) {
    bus.disconnect(portalService, path, requestInterface, responseSignal, listener,
                   SLOT(onResponse(uint, QVariantMap)));
}

// Reads the portal's file and removes it on every path out, so the picture does not stay on
// disk after this.
std::vector<QImage> takePicture(const QUrl& uri) {
    // Only a local file can be read and removed; any other URI gives no picture, and nothing is
    // deleted.
    if (!uri.isLocalFile()) return {};
    const QString path = uri.toLocalFile();
    const auto remove = qScopeGuard([&path] { QFile::remove(path); });
    try {
        QImage picture = ImageLoader::load(path);
        if (picture.isNull()) return {};
        std::vector<QImage> pictures;
        pictures.push_back(std::move(picture));
        return pictures;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

QCoro::Task<std::vector<QImage>> grab(QDBusConnection bus, std::chrono::milliseconds timeout) {
    if (!bus.isConnected()) co_return std::vector<QImage>();
    // A fresh UUID for each call keeps the request paths of separate grabs apart.
    const QString token = QStringLiteral("kestrova") + QUuid::createUuid().toString(QUuid::Id128);
    QString path = requestPath(bus, token);
    PortalResponse listener;
    // Subscribed before the call: the portal may emit Response before the method reply arrives,
    // and PortalResponse keeps it.
    listen(bus, path, &listener);

    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("interactive"), false);
    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService, portalPath, screenshotInterface, QStringLiteral("Screenshot"));
    // The first argument, the parent window handle, is left empty.
    call.setArguments({QString(), options});
    QDBusPendingCall pending = bus.asyncCall(call);
    const QDBusMessage reply = co_await pending;
    // An error reply, or one without the request handle, means there is no request to wait for, so
    // the subscription is dropped.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        stopListening(bus, path, &listener);
        co_return std::vector<QImage>();
    }
    // Older portals answer on a path of their own choosing.
    const QString answered = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (!answered.isEmpty() && answered != path) {
        stopListening(bus, path, &listener);
        path = answered;
        listen(bus, path, &listener);
    }
    // The answer may already have come during the call; awaiting the signal then would wait out
    // the whole timeout.
    if (!listener.answer) {
        co_await qCoro(&listener, &PortalResponse::received, timeout);
    }
    stopListening(bus, path, &listener);
    // Response 1 (cancelled), 2 (failed), or no answer before the timeout gives nothing.
    if (!listener.answer || listener.answer->response != 0) co_return std::vector<QImage>();
    const QUrl uri(listener.answer->results.value(QStringLiteral("uri")).toString());
    co_return takePicture(uri);
}

}  // namespace kestrova::PortalScreenshot
