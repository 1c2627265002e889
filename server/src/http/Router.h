#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "http/HttpRequest.h"
#include "http/HttpResponse.h"

namespace kestrova::server {

// The values of a route's "{name}" segments, by name.
using RouteParams = QHash<QString, QString>;
using RouteHandler = std::function<HttpResponse(const HttpRequest&, const RouteParams&)>;

// Maps a method and a path to a handler. Patterns are '/'-separated segments, a "{name}" segment
// matching any one non-empty segment: "vault/items/{id}". An unknown path answers 404, a known
// path with another method 405. Whatever a handler throws is answered here: HttpFailure with its
// status and message, a body that does not decode with 400, anything else with 500 and a log
// line (never the exception's text to the client).
//
// Handlers are called on whatever thread the HTTP front end serves the request on; the router
// itself is immutable after set-up and safe to share.
class Router {
public:
    void add(QByteArray method, const QString& pattern, RouteHandler handler);

    HttpResponse dispatch(const HttpRequest& request) const;

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        RouteHandler handler;
    };
    static bool matches(const Route& route, const QStringList& segments, RouteParams& params);
    HttpResponse call(const Route& route, const HttpRequest& request,
                      const RouteParams& params) const;

    std::vector<Route> routes_;
};

}  // namespace kestrova::server
