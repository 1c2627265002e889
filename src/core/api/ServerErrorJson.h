/*
 * Declares read-only JSON coding for the error body and the empty answer; neither specialization
 * declares a write.
 */
#pragma once

#include "core/api/ServerError.h"
#include "core/json/Json.h"

namespace kestrova {

template <>
struct JsonCoding<ServerError> {
    static ServerError read(const QJsonValue& value, const QString& path);
};
template <>
struct JsonCoding<EmptyResponse> {
    static EmptyResponse read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
