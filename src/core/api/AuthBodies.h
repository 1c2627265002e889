#pragma once

#include <QString>

#include <optional>

#include "json/Json.h"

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

template <>
struct JsonCoding<Credentials> {
    static void write(JsonWriter& writer, const Credentials& body);
};
template <>
struct JsonCoding<EmailBody> {
    static void write(JsonWriter& writer, const EmailBody& body);
};
template <>
struct JsonCoding<VerificationBody> {
    static void write(JsonWriter& writer, const VerificationBody& body);
};
template <>
struct JsonCoding<RefreshBody> {
    static void write(JsonWriter& writer, const RefreshBody& body);
};
template <>
struct JsonCoding<ChangePasswordBody> {
    static void write(JsonWriter& writer, const ChangePasswordBody& body);
};
template <>
struct JsonCoding<PasswordBody> {
    static void write(JsonWriter& writer, const PasswordBody& body);
};
// Both tokens required.
template <>
struct JsonCoding<TokenResponse> {
    static TokenResponse read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
