#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QUrlQuery>

#include <optional>

namespace kestrova::server {

// One request as the routes see it, whatever HTTP library carried it.
struct HttpRequest {
    QByteArray method;  // "GET", "POST", "PUT", "PATCH", "DELETE", …
    // The path below the service's base path, percent-decoded, without a leading '/':
    // "vault/items/0d4c…" for "/api/vault/items/0d4c…".
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    QHostAddress peer;

    QByteArray header(const QByteArray& lowerCaseName) const {
        return headers.value(lowerCaseName);
    }

    // The token of an "Authorization: Bearer <token>" header; nothing for any other form.
    std::optional<QString> bearerToken() const {
        const QByteArray value = header("authorization");
        static constexpr QByteArrayView prefix = "Bearer ";
        if (!value.startsWith(prefix) || value.size() == prefix.size()) return std::nullopt;
        return QString::fromLatin1(value.mid(prefix.size()));
    }
};

}  // namespace kestrova::server
