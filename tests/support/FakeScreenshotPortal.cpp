#include "support/FakeScreenshotPortal.h"

#include <QDBusMessage>
#include <QDir>
#include <QTimer>
#include <QUrl>

namespace kestrova::test {
namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");

}  // namespace

FakeScreenshotPortal::FakeScreenshotPortal(QDBusConnection bus, QString folder)
    : bus_(std::move(bus)), folder_(std::move(folder)) {
    if (!bus_.isConnected()) return;
    if (!bus_.registerObject(path, this, QDBusConnection::ExportAllSlots)) return;
    serving_ = bus_.registerService(service);
    if (!serving_) bus_.unregisterObject(path);
}

FakeScreenshotPortal::~FakeScreenshotPortal() {
    if (!serving_) return;
    bus_.unregisterService(service);
    bus_.unregisterObject(path);
}

QDBusObjectPath FakeScreenshotPortal::Screenshot(const QString&, const QVariantMap& options) {
    lastOptions = options;
    // The caller is this process, on the same connection.
    QString sender = bus_.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString request = path + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                            options.value(QStringLiteral("handle_token")).toString();
    lastFile = QDir(folder_).filePath(QStringLiteral("Screenshot.png"));
    picture.save(lastFile);
    QVariantMap results;
    results.insert(QStringLiteral("uri"), QUrl::fromLocalFile(lastFile).toString());
    // The answer comes later, as a signal of the request object, like the portal's.
    const uint answer = response;
    QTimer::singleShot(0, this, [this, request, answer, results] {
        QDBusMessage signal = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << answer << results;
        bus_.send(signal);
    });
    return QDBusObjectPath(request);
}

}  // namespace kestrova::test
