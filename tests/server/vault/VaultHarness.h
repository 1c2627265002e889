#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

#include "common/ServiceClock.h"
#include "http/HttpFailure.h"
#include "http/Router.h"
#include "storage/Database.h"
#include "vault/VaultService.h"

namespace kestrova::test {

// A clock the test moves by hand.
class ManualClock final : public server::ServiceClock {
public:
    qint64 nowMs() const override { return now; }
    qint64 now = 1714558830000;  // 2024-05-01T10:20:30.000Z
};

// The vault's routes over a real SQLite file in a temporary folder, with two users: "Bearer
// alice" and "Bearer bob" sign them in, anything else is 401.
class VaultHarness {
public:
    explicit VaultHarness(QByteArray sealingKey = QByteArray(32, '\x17'), QString guidesFile = {},
                          int maxItems = server::VaultSettings().maxItems);

    // `headers`: extra header fields, names in lower case.
    server::HttpResponse call(const QByteArray& method, const QString& path,
                              const QByteArray& body = {}, const QByteArray& user = "alice",
                              const QHash<QByteArray, QByteArray>& headers = {}) const;
    server::HttpResponse call(const QByteArray& method, const char* path,
                              const QByteArray& body = {}, const QByteArray& user = "alice",
                              const QHash<QByteArray, QByteArray>& headers = {}) const {
        return call(method, QString::fromUtf8(path), body, user, headers);
    }
    // The answer's body as an object (the listing's, the item's or the order's).
    static QJsonObject object(const server::HttpResponse& response);

    // Every byte of the database's files (the main file and its write-ahead log).
    QByteArray databaseBytes() const;
    server::Database& database() { return *database_; }
    // A second service on the same database, e.g. with another sealing key.
    std::unique_ptr<server::Router> routerWith(QByteArray sealingKey, QString guidesFile = {});

    ManualClock clock;

private:
    QTemporaryDir dir_;
    std::unique_ptr<server::Database> database_;
    std::vector<std::unique_ptr<server::VaultService>> services_;
    std::unique_ptr<server::Router> router_;
    int maxItems_;
};

}  // namespace kestrova::test
