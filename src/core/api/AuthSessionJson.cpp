/*
 * Encodes an AuthSession as one JSON object with keys in alphabetical order, and decodes it back
 * through a reader that requires both tokens.
 */
#include "AuthSessionJson.h"

namespace kestrova {

void JsonCoding<AuthSession>::write(JsonWriter& writer, const AuthSession& session) {
    writer.beginObject();
    writer.field("accessToken", session.accessToken);
    writer.field("email", session.email);
    writer.field("refreshToken", session.refreshToken);
    writer.endObject();
}

AuthSession JsonCoding<AuthSession>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    // The initializers follow the struct's member order, not the written key order.
    return AuthSession{object.string("accessToken"), object.string("refreshToken"),
                       object.optionalString("email")};
}

}  // namespace kestrova
