#include <gtest/gtest.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>

#include "common/ServiceClock.h"
#include "common/ServiceLog.h"
#include "config/ServiceConfig.h"
#include "config/ServiceInit.h"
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
    QNetworkAccessManager network;
    const auto get = [&](const QString& path) {
        QNetworkRequest request(
            QUrl(QStringLiteral("https://localhost:%1/api/%2").arg(service.port()).arg(path)));
        request.setSslConfiguration(trusting);
        QNetworkReply* reply = network.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const auto answer = std::pair{
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        delete reply;
        return answer;
    };
    EXPECT_EQ(get(QStringLiteral("health")), std::pair(200, QByteArray(R"({"status":"ok"})")));
    // The vault asks the accounts who the caller is: no token, no items.
    EXPECT_EQ(get(QStringLiteral("vault/items")).first, 401);
    EXPECT_TRUE(get(QStringLiteral("guides")).second.startsWith(R"({"guides":[)"));
    service.stop();
    EXPECT_TRUE(QFile::exists(config.database.sqlitePath));
}

}  // namespace
}  // namespace kestrova::server
