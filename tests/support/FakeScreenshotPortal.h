#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace kestrova::test {

// The desktop portal's Screenshot interface, served from this process on the session bus: it
// saves `picture` as a file in `folder` and answers each request with its location, the way
// the portal does. `response` other than 0 answers as a refusal. The caller is expected on the
// same connection (the test itself).
class FakeScreenshotPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
    FakeScreenshotPortal(QDBusConnection bus, QString folder);
    ~FakeScreenshotPortal() override;

    // False when there is no session bus, or another portal kept the name for 30 seconds.
    bool isServing() const { return serving_; }

    QImage picture;
    uint response = 0;
    // What the last request asked for.
    QVariantMap lastOptions;
    QString lastFile;

public slots:
    QDBusObjectPath Screenshot(const QString& parentWindow, const QVariantMap& options);

private:
    bool owner() const;

    QDBusConnection bus_;
    QString folder_;
    bool serving_ = false;
};

}  // namespace kestrova::test
