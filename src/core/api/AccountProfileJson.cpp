/*
 * Writes an AccountProfile as a JSON object with keys email and hasPassword, and reads it back
 * from the same two keys.
 */
#include "AccountProfileJson.h"

namespace kestrova {

void JsonCoding<AccountProfile>::write(JsonWriter& writer, const AccountProfile& profile) {
    writer.beginObject();
    writer.field("email", profile.email);
    writer.field("hasPassword", profile.hasPassword);
    writer.endObject();
}

AccountProfile JsonCoding<AccountProfile>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    return AccountProfile{object.string("email"), object.boolean("hasPassword")};
}

}  // namespace kestrova
