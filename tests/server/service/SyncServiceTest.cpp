#include <gtest/gtest.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>

#include "config/ServiceConfig.h"
#include "config/ServiceInit.h"
#include "service/ServiceClock.h"
#include "service/ServiceLog.h"
#include "service/SyncService.h"

namespace kestrova::server {
namespace {

// What an operator gets from --init, run as it is (on a free port): the database is migrated
// and the health route answers over HTTPS with the generated certificate.
TEST(SyncService, RunsFromTheInitialisedFolder) {
    QTemporaryDir dir;
    SystemServiceClock clock;
    ServiceInit::write(dir.path(), clock.nowMs());
    ServiceConfig config = ServiceConfig::load(dir.filePath(QStringLiteral("kestrova-sync.conf")),
                                               QProcessEnvironment());
    config.http.port = 0;
    config.http.keepAliveSeconds = 1;
    ServiceLog log(clock, LogLevel::warning, [](const QByteArray&) {});
    SyncService service(config, clock, log);
    service.start();

    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificates(dir.filePath(QStringLiteral("tls.crt")));
    QNetworkRequest request(
        QUrl(QStringLiteral("https://localhost:%1/api/health").arg(service.port())));
    request.setSslConfiguration(trusting);
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
        << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll(), R"({"status":"ok"})");
    delete reply;
    service.stop();
    EXPECT_TRUE(QFile::exists(config.database.sqlitePath));
}

}  // namespace
}  // namespace kestrova::server
