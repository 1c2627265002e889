#pragma once

#include <QString>

#include <optional>

namespace kestrova {

// The signed-in user: kept by the app state, persisted in the keychain container.
struct AuthSession {
    QString accessToken;
    QString refreshToken;
    std::optional<QString> email;

    bool operator==(const AuthSession&) const = default;
};

}  // namespace kestrova
