#include "AuthBodiesJson.h"

namespace kestrova {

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
    writer.field("currentPassword", body.currentPassword);
    writer.field("newPassword", body.newPassword);
    writer.endObject();
}

void JsonCoding<PasswordBody>::write(JsonWriter& writer, const PasswordBody& body) {
    writer.beginObject();
    writer.field("password", body.password);
    writer.endObject();
}

TokenResponse JsonCoding<TokenResponse>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    return TokenResponse{object.string("accessToken"), object.string("refreshToken")};
}

}  // namespace kestrova
