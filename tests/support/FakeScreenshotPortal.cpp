/*
 * Imitates the desktop portal's Screenshot call on a D-Bus connection for tests. The constructor
 * exports this object at the portal path and queues for the portal's well-known name. It counts as
 * serving only once it owns that name, and the destructor releases the name and path only in that
 * case. Each Screenshot call saves the test's picture to a file, returns the request path, and
 * afterwards answers with a Response signal on that request object.
 */
#include "FakeScreenshotPortal.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QTest>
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
    // Test binaries run side by side on one bus: each waits in the name's queue for its turn.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus_.interface()->registerService(service, QDBusConnectionInterface::QueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    // qWaitFor keeps the event loop running while it polls owner() for up to 30 seconds. If
    // ownership never arrives, the queued name and the exported object are both withdrawn.
    if (reply.isValid() && QTest::qWaitFor([this] { return owner(); }, 30000)) {
        serving_ = true;
    } else {
        bus_.interface()->unregisterService(service);
        bus_.unregisterObject(path);
    }
}

bool FakeScreenshotPortal::owner() const {
    // The name is owned when its current owner is this connection's unique name.
    return bus_.interface()->serviceOwner(service).value() == bus_.baseService();
}

FakeScreenshotPortal::~FakeScreenshotPortal() {
    if (!serving_) return;
    bus_.interface()->unregisterService(service);
    bus_.unregisterObject(path);
}

QDBusObjectPath FakeScreenshotPortal::Screenshot(const QString&, const QVariantMap& options) {
    lastOptions = options;
    // The caller is this process, on the same connection.
    QString sender = bus_.baseService();
    // The request path embeds the caller's unique name without its leading colon and with dots as
    // underscores, so ":1.42" gives "1_42". The handle_token the caller chose follows it, which
    // lets the caller subscribe to the path in advance.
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
