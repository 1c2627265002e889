#pragma once

#include <QByteArray>
#include <QString>

namespace kestrova::server {

// One answer: a status and a JSON body (every answer of the service is JSON, errors included).
struct HttpResponse {
    int status = 200;
    QByteArray body = "{}";

    static HttpResponse json(QByteArray body, int status = 200) {
        return {status, std::move(body)};
    }
    // The error body the client reads: {"message": "<text>"}.
    static HttpResponse error(int status, const QString& message);
};

}  // namespace kestrova::server
