#pragma once

#include <QString>
#include <QtGlobal>

namespace kestrova::server {

// Where and how the service listens. HTTPS when a certificate and a key are given; plain HTTP
// only on a loopback address (a reverse proxy on the same machine terminates TLS).
struct HttpSettings {
    QString listenAddress = QStringLiteral("127.0.0.1");  // an IP address, not a host name
    quint16 port = 8443;                                  // 0: any free port (tests)
    QString basePath = QStringLiteral("/api/");           // starts and ends with '/'
    QString certificateFile;                              // PEM, the chain after the leaf
    QString keyFile;                                      // PEM
    qint64 bodyLimitBytes = 1024 * 1024;
    // Each open connection holds one worker while it is kept alive: enough for the clients
    // that are connected at once.
    int workerThreads = 64;
    int keepAliveSeconds = 5;
    // How long a request's head may take to arrive, whatever its pace: from its first byte, or
    // on a new connection from the start (the TLS handshake included).
    int headTimeoutSeconds = 10;
    // How long its body may take once the head is in; 0: 10 seconds and one more per 64 KiB of
    // the body limit, so that the largest body may arrive at 64 KiB/s.
    int bodyTimeoutSeconds = 0;
    // Connections one client address may hold at once, waiting or served; more are answered
    // 429. Not counted for loopback peers when trustProxy is set: the proxy is every client.
    int connectionsPerAddress = 16;
    // Accepted connections that may wait for a free worker; more are answered 503.
    int queueLength = 128;
    // A reverse proxy on this machine appends the client's address to X-Forwarded-For.
    bool trustProxy = false;

    int bodyTimeout() const {
        if (bodyTimeoutSeconds > 0) return bodyTimeoutSeconds;
        return 10 + static_cast<int>((bodyLimitBytes + 65535) / 65536);
    }
};

}  // namespace kestrova::server
