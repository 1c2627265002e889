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
// What a client may take is bounded (HttpSettings): a request head of at most 64 KiB and 100
// fields (431), arriving within its deadline (408), a body within its own; a number of
// connections per client address (429) and a queue for the workers (503). A failed TLS
// handshake is logged with the peer and OpenSSL's reason.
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
    // Stops accepting, lets the requests in progress finish, and joins the workers; connections
    // idle between requests or waiting for a worker are closed.
    void stop();

    quint16 port() const;  // the bound port (useful with port 0)
    bool secure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrova::server
