/*
 * Matches a request's path and method against the routes in the order they were added, and turns a
 * handler's result, or what it throws, into the answer. Patterns and paths are split the same way
 * with empty segments dropped, so "vault//items/" matches "vault/items". The first route matching
 * both path and method wins; a path that only other methods match answers 405.
 */
#include "Router.h"

#include <QLoggingCategory>

#include "core/json/DecodingError.h"
#include "http/HttpFailure.h"

namespace kestrova::server {

namespace {
Q_LOGGING_CATEGORY(routerLog, "kestrova.sync.http")

QStringList split(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}
}  // namespace

void Router::add(QByteArray method, const QString& pattern, RouteHandler handler) {
    routes_.push_back({std::move(method), split(pattern), std::move(handler)});
}

// Writes params only on a full match, so a route failing part-way leaves the caller's map as it
// was; pattern "vault/items/{id}" with path "vault/items/42" gives id = "42".
bool Router::matches(const Route& route, const QStringList& segments, RouteParams& params) {
    if (route.segments.size() != segments.size()) return false;
    RouteParams found;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString& want = route.segments.at(i);
        // A segment is a placeholder only when it both starts with '{' and ends with '}'; its name
        // is the text between them.
        if (want.startsWith(QLatin1Char('{')) && want.endsWith(QLatin1Char('}'))) {
            found.insert(want.mid(1, want.size() - 2), segments.at(i));
        } else if (want != segments.at(i)) {
            return false;
        }
    }
    params = std::move(found);
    return true;
}

HttpResponse Router::dispatch(const HttpRequest& request) const {
    const QStringList segments = split(request.path);
    bool pathKnown = false;
    for (const Route& route : routes_) {
        RouteParams params;
        if (!matches(route, segments, params)) continue;
        pathKnown = true;
        // The method is compared as exact bytes, so "get" does not match a "GET" route.
        if (route.method == request.method) return call(route, request, params);
    }
    if (pathKnown) return HttpResponse::error(405, QStringLiteral("Метод не поддерживается."));
    return HttpResponse::error(404, QStringLiteral("Не найдено."));
}

HttpResponse Router::call(const Route& route, const HttpRequest& request,
                          const RouteParams& params) const {
    // The catch clauses run from most specific to most general; an exception not derived from
    // std::exception passes on to the caller.
    try {
        return route.handler(request, params);
    } catch (const HttpFailure& failure) {
        return HttpResponse::error(failure.status(), failure.message());
    } catch (const DecodingError& error) {
        // The reason names the key, never a value: safe to log, and useful to the caller.
        qCInfo(routerLog) << "bad body" << request.method << request.path << error.detail();
        return HttpResponse::error(400, QStringLiteral("Некорректный запрос: ") + error.detail());
    } catch (const std::exception& error) {
        qCWarning(routerLog) << "failed" << request.method << request.path << error.what();
        return HttpResponse::error(500, QStringLiteral("Внутренняя ошибка сервера."));
    }
}

}  // namespace kestrova::server
