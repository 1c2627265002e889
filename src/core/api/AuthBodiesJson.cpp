/*
 * Turns the authentication records into JSON objects and back. Each writer opens an object, writes
 * one key per field under the field's own name and closes it; each reader builds a
 * JsonObjectReader over the value and path and fetches the same keys, so every record round-trips
 * through its own pair of functions.
 */
#include "AuthBodiesJson.h"

namespace kestrova {

// The password is written as passed, with no hashing or trimming on this side.
void JsonCoding<Credentials>::write(JsonWriter& writer, const Credentials& body) {
    writer.beginObject();
    writer.field("email", body.email);
    writer.field("password", body.password);
    writer.endObject();
}

void JsonCoding<EmailBody>::write(JsonWriter& writer, const EmailBody& body) {
    writer.beginObject();
    writer.field("email", body.email);
    writer.endObject();
}

// Keys are written code first, then email; the reader fetches them by key, so this order does not
// matter for decoding.
void JsonCoding<VerificationBody>::write(JsonWriter& writer, const VerificationBody& body) {
    writer.beginObject();
    writer.field("code", body.code);
    writer.field("email", body.email);
    writer.endObject();
}

void JsonCoding<RefreshBody>::write(JsonWriter& writer, const RefreshBody& body) {
    writer.beginObject();
    writer.field("refreshToken", body.refreshToken);
    writer.endObject();
}

void JsonCoding<ChangePasswordBody>::write(JsonWriter& writer, const ChangePasswordBody& body) {
    writer.beginObject();
    // The optional is handed to field() whole, so how an absent currentPassword appears is decided
    // by field()'s optional overload.
    writer.field("currentPassword", body.currentPassword);
    writer.field("newPassword", body.newPassword);
    writer.endObject();
}

void JsonCoding<PasswordBody>::write(JsonWriter& writer, const PasswordBody& body) {
    writer.beginObject();
    writer.field("password", body.password);
    writer.endObject();
}

// Both tokens are fetched by name; any other keys in the answer are not read.
TokenResponse JsonCoding<TokenResponse>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    return TokenResponse{object.string("accessToken"), object.string("refreshToken")};
}

Credentials JsonCoding<Credentials>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    return Credentials{object.string("email"), object.string("password")};
}

EmailBody JsonCoding<EmailBody>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    return EmailBody{object.string("email")};
}

VerificationBody JsonCoding<VerificationBody>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    return VerificationBody{object.string("email"), object.string("code")};
}

RefreshBody JsonCoding<RefreshBody>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    return RefreshBody{object.string("refreshToken")};
}

ChangePasswordBody JsonCoding<ChangePasswordBody>::read(const QJsonValue& value,
                                                        const QString& path) {
    const JsonObjectReader object(value, path);
    // optionalString lets the key be missing, giving an empty optional for an account without a
    // password.
    return ChangePasswordBody{object.optionalString("currentPassword"),
                              object.string("newPassword")};
}

PasswordBody JsonCoding<PasswordBody>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    return PasswordBody{object.string("password")};
}

// Writes the same two keys that read fetches, so a written answer reads back equal.
void JsonCoding<TokenResponse>::write(JsonWriter& writer, const TokenResponse& response) {
    writer.beginObject();
    writer.field("accessToken", response.accessToken);
    writer.field("refreshToken", response.refreshToken);
    writer.endObject();
}

}  // namespace kestrova
