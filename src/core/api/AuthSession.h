#pragma once

#include <QString>

#include <optional>

#include "json/Json.h"

namespace kestrova {

// The signed-in user: kept by the app state, persisted in the keychain container.
struct AuthSession {
    QString accessToken;
    QString refreshToken;
    std::optional<QString> email;

    bool operator==(const AuthSession&) const = default;
};

// JSON object with "accessToken" and "refreshToken" required, "email" left out when absent.
template <>
struct JsonCoding<AuthSession> {
    static void write(JsonWriter& writer, const AuthSession& session);
    static AuthSession read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
