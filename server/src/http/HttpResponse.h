#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace kestrova::server {

// One answer: a status, a JSON body (every answer of the service is JSON, errors included) and
// any header fields of its own beyond those the front end gives every answer.
struct HttpResponse {
    int status = 200;
    QByteArray body = "{}";
    std::vector<std::pair<QByteArray, QByteArray>> headers;  // e.g. {"ETag", "\"3\""}

    static HttpResponse json(QByteArray body, int status = 200) {
        return {status, std::move(body), {}};
    }
    // The error body the client reads: {"message": "<text>"}.
    static HttpResponse error(int status, const QString& message);
};

}  // namespace kestrova::server
