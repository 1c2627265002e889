#pragma once

#include "core/api/AuthSession.h"
#include "core/json/Json.h"

namespace kestrova {

// JSON object with "accessToken" and "refreshToken" required, "email" left out when absent.
template <>
struct JsonCoding<AuthSession> {
    static void write(JsonWriter& writer, const AuthSession& session);
    static AuthSession read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
