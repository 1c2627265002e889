#pragma once

#include <QString>

#include "json/Json.h"

namespace kestrova {

// The error body the service sends with a failed status: {"message": "..."}.
struct ServerError {
    QString message;
};

// The answer of endpoints that return nothing of interest: any JSON object, or no body at all
// (the client then does not decode).
struct EmptyResponse {};

template <>
struct JsonCoding<ServerError> {
    static ServerError read(const QJsonValue& value, const QString& path);
};
template <>
struct JsonCoding<EmptyResponse> {
    static EmptyResponse read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
