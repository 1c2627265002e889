#pragma once

#include <QString>

#include <optional>

namespace kestrova {

// The request and answer records of the authentication endpoints. Values travel exactly as
// the caller passed them: nothing is trimmed or changed in case.

struct Credentials {
    QString email;
    QString password;
};

struct EmailBody {
    QString email;
};

struct VerificationBody {
    QString email;
    QString code;
};

struct RefreshBody {
    QString refreshToken;
};

// currentPassword is absent for an account that has no password yet; the key is left out.
struct ChangePasswordBody {
    std::optional<QString> currentPassword;
    QString newPassword;
};

struct PasswordBody {
    QString password;
};

struct TokenResponse {
    QString accessToken;
    QString refreshToken;
};

}  // namespace kestrova
