/*
 * Checks that the health routes report whether the database can be reached, by dispatching
 * straight to a Router with no server involved. With a working SQLite file "health" answers ok.
 * When the file's folder does not exist it answers 503 with a JSON message, while "health/live"
 * answers 200 either way.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "http/Router.h"
#include "service/HealthRoutes.h"
#include "storage/Database.h"

namespace kestrova::server {
namespace {

// Only the method and the path are set, and the path is given without a leading slash, just as the
// routes are matched.
HttpResponse get(const Router& router, const QString& path) {
    HttpRequest request;
    request.method = "GET";
    request.path = path;
    return router.dispatch(request);
}

TEST(HealthRoutes, AnswerOkWithAReachableDatabaseAnd503WithoutOne) {
    QTemporaryDir dir;
    DatabaseSettings reachable;
    reachable.sqlitePath = dir.filePath(QStringLiteral("sync.sqlite3"));
    Database database(reachable);
    Router router;
    installHealthRoutes(router, database);
    EXPECT_EQ(get(router, QStringLiteral("health")).body, R"({"status":"ok"})");
    EXPECT_EQ(get(router, QStringLiteral("health/live")).body, R"({"status":"ok"})");

    DatabaseSettings unreachable;
    // The folder is never created, so SQLite cannot open the file, yet constructing the Database
    // still succeeds and the failure only shows up at the health check.
    unreachable.sqlitePath = dir.filePath(QStringLiteral("missing-folder/sync.sqlite3"));
    Database broken(unreachable);
    Router brokenRouter;
    installHealthRoutes(brokenRouter, broken);
    const HttpResponse down = get(brokenRouter, QStringLiteral("health"));
    EXPECT_EQ(down.status, 503);
    EXPECT_TRUE(down.body.contains("\"message\"")) << down.body.constData();
    // The floor route never touches the database.
    EXPECT_EQ(get(brokenRouter, QStringLiteral("health/live")).status, 200);
}

}  // namespace
}  // namespace kestrova::server
