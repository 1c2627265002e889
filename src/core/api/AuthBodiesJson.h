#pragma once

#include "api/AuthBodies.h"
#include "json/Json.h"

namespace kestrova {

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
