/*
 * Builds the vault service over a SQLite file in a temporary folder. The constructor migrates the
 * schema, inserts the two users in one transaction and gets its router from routerWith. call turns
 * a method, path, body and user into an HttpRequest for that router. routerWith keeps every
 * VaultService it makes in services_, so each router it returns shares the one database and clock
 * and stays usable while the harness lives.
 */
#include "VaultHarness.h"

#include <QDir>
#include <QFile>

namespace kestrova::test {

namespace {

// Places the database file inside the temporary folder, so it goes away with that folder.
server::DatabaseSettings sqliteIn(const QTemporaryDir& dir) {
    server::DatabaseSettings settings;
    settings.sqlitePath = dir.filePath(QStringLiteral("sync.sqlite3"));
    return settings;
}

// Only the tokens alice and bob pass, mapped to user-alice and user-bob, the ids the constructor
// inserts; any other token, or none, throws a 401 failure.
QString authenticate(const server::HttpRequest& request) {
    const auto token = request.bearerToken();
    if (token == QStringLiteral("alice") || token == QStringLiteral("bob")) {
        return QStringLiteral("user-") + *token;
    }
    throw server::HttpFailure(401, QStringLiteral("Требуется вход."));
}

}  // namespace

// dir_ is declared before database_, so the folder exists when sqliteIn reads its path in this
// initializer.
VaultHarness::VaultHarness(QByteArray sealingKey, QString guidesFile, int maxItems)
    : database_(std::make_unique<server::Database>(sqliteIn(dir_))), maxItems_(maxItems) {
    // The schema must exist before the users are inserted.
    database_->migrate();
    // Both users get the manual clock's current time; vault rows belong to these ids, so calls as
    // alice or bob have an owning user row.
    database_->transaction([this](QSqlDatabase& db) {
        for (const char* name : {"alice", "bob"}) {
            server::execute(db,
                            QStringLiteral("INSERT INTO users (id, email, created_ms) "
                                           "VALUES (?, ?, ?)"),
                            {QStringLiteral("user-") + QLatin1String(name),
                             QLatin1String(name) + QStringLiteral("@example.org"), clock.now});
        }
    });
    router_ = routerWith(std::move(sealingKey), std::move(guidesFile));
}

std::unique_ptr<server::Router> VaultHarness::routerWith(QByteArray sealingKey,
                                                         QString guidesFile) {
    server::VaultSettings settings;
    settings.sealingKey = std::move(sealingKey);
    settings.guidesFile = std::move(guidesFile);
    settings.maxItems = maxItems_;
    // The service is kept in services_, so it lives as long as the harness and outlives the router
    // returned here.
    services_.push_back(std::make_unique<server::VaultService>(*database_, clock,
                                                               std::move(settings), authenticate));
    auto router = std::make_unique<server::Router>();
    services_.back()->install(*router);
    return router;
}

server::HttpResponse VaultHarness::call(const QByteArray& method, const QString& path,
                                        const QByteArray& body, const QByteArray& user,
                                        const QHash<QByteArray, QByteArray>& headers) const {
    server::HttpRequest request;
    request.headers = headers;
    request.method = method;
    // Splits off the query: vault/items?since=x gives the path vault/items and the query since=x.
    // With no question mark, indexOf gives -1 and left(-1) keeps the whole path.
    const qsizetype question = path.indexOf(QLatin1Char('?'));
    request.path = path.left(question);
    if (question >= 0) request.query.setQuery(path.mid(question + 1));
    // An empty user sends no authorization header, which the authenticator answers with 401;
    // otherwise the bearer token replaces any authorization passed in headers.
    if (!user.isEmpty()) request.headers.insert("authorization", "Bearer " + user);
    request.body = body;
    return router_->dispatch(request);
}

QJsonObject VaultHarness::object(const server::HttpResponse& response) {
    // A body that is not a JSON object gives an empty object, so a message read from it is an
    // empty string.
    return QJsonDocument::fromJson(response.body).object();
}

QByteArray VaultHarness::databaseBytes() const {
    QByteArray bytes;
    // Reads every file in the folder, so whatever SQLite keeps beside the main file is searched
    // too; a file that will not open is skipped.
    for (const QString& name : QDir(dir_.path()).entryList(QDir::Files)) {
        QFile file(dir_.filePath(name));
        if (file.open(QIODevice::ReadOnly)) bytes += file.readAll();
    }
    return bytes;
}

}  // namespace kestrova::test
