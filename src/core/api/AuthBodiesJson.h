/*
 * Declares the JSON coding of each authentication request body and of the token answer. Each
 * specialization pairs a write into a JsonWriter with a read from a QJsonValue. The service and
 * the client share one coding, so whatever one side writes, the other decodes with the same field
 * names.
 */
#pragma once

#include "core/api/AuthBodies.h"
#include "core/json/Json.h"

namespace kestrova {

// The service reads the request bodies the client writes, with the same strict rules: a missing
// or mistyped field fails decoding.

template <>
struct JsonCoding<Credentials> {
    static void write(JsonWriter& writer, const Credentials& body);
    // `path` names where this value sits in the document being decoded, so a failure can point to
    // the field that broke it.
    static Credentials read(const QJsonValue& value, const QString& path);
};
template <>
struct JsonCoding<EmailBody> {
    static void write(JsonWriter& writer, const EmailBody& body);
    static EmailBody read(const QJsonValue& value, const QString& path);
};
template <>
struct JsonCoding<VerificationBody> {
    static void write(JsonWriter& writer, const VerificationBody& body);
    static VerificationBody read(const QJsonValue& value, const QString& path);
};
template <>
struct JsonCoding<RefreshBody> {
    static void write(JsonWriter& writer, const RefreshBody& body);
    static RefreshBody read(const QJsonValue& value, const QString& path);
};
template <>
struct JsonCoding<ChangePasswordBody> {
    static void write(JsonWriter& writer, const ChangePasswordBody& body);
    static ChangePasswordBody read(const QJsonValue& value, const QString& path);
};
template <>
struct JsonCoding<PasswordBody> {
    static void write(JsonWriter& writer, const PasswordBody& body);
    static PasswordBody read(const QJsonValue& value, const QString& path);
};
// Both tokens required.
template <>
struct JsonCoding<TokenResponse> {
    static void write(JsonWriter& writer, const TokenResponse& response);
    static TokenResponse read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
