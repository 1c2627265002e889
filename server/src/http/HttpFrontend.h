#pragma once

#include <QtGlobal>

#include <memory>

#include "http/HttpSettings.h"

namespace kestrova::server {

class Router;
class ServiceLog;

// The HTTP(S) listener in front of the router. It answers requests outside the base path with
// 404, bodies over the limit with 413, and gives every answer a JSON body with
// "Content-Type: application/json; charset=utf-8" and "Cache-Control: no-store".
//
// Requests are served on a pool of worker threads, several at once: routes and everything they
// call must be thread-safe (the database gives each thread its own connection).
class HttpFrontend {
public:
    HttpFrontend(const Router& router, HttpSettings settings, ServiceLog& log);
    ~HttpFrontend();
    HttpFrontend(const HttpFrontend&) = delete;
    HttpFrontend& operator=(const HttpFrontend&) = delete;

    // Binds and starts serving; returns once the socket listens. Throws FrontendError when the
    // settings are refused (plain HTTP on an address that is not loopback, a certificate or key
    // that does not load) or the address cannot be bound.
    void start();
    // Stops accepting, lets the requests in progress finish, and joins the workers; an idle
    // kept-alive connection holds its worker up to the keep-alive time.
    void stop();

    quint16 port() const;  // the bound port (useful with port 0)
    bool secure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrova::server
