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
    // A reverse proxy on this machine appends the client's address to X-Forwarded-For.
    bool trustProxy = false;
};

}  // namespace kestrova::server
