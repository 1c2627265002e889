/*
 * Registers two GET routes: one proves the database answers a trivial query, and the other answers
 * without touching anything.
 */
#include "HealthRoutes.h"

#include <QLoggingCategory>

#include "http/Router.h"
#include "storage/Database.h"

namespace kestrova::server {

namespace {
Q_LOGGING_CATEGORY(healthLog, "kestrova.sync.health")

HttpResponse ok() {
    return HttpResponse::json(QByteArrayLiteral(R"({"status":"ok"})"));
}
}  // namespace

void installHealthRoutes(Router& router, Database& database) {
    router.add("GET", QStringLiteral("health"),
               [&database](const HttpRequest&, const RouteParams&) {
                   try {
                       QSqlDatabase db = database.connection();
                       SqlRows query = execute(db, QStringLiteral("SELECT 1"));
                       // Only a row holding 1 counts as healthy. No row, or an exception while
                       // connecting or querying, is logged and answered with 503.
                       if (query.next() && query.value(0).toInt() == 1) return ok();
                       qCWarning(healthLog) << "the database answered the health query with no row";
                   } catch (const std::exception& error) {
                       qCWarning(healthLog) << "database unavailable:" << error.what();
                   }
                   return HttpResponse::error(503, QStringLiteral("База данных недоступна."));
               });
    router.add("GET", QStringLiteral("health/live"),
               [](const HttpRequest&, const RouteParams&) { return ok(); });
}

}  // namespace kestrova::server
