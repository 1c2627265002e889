/*
 * Converts a VaultPayload to and from a JSON object with the shared JsonWriter and
 * JsonObjectReader. The writer emits the keys in alphabetical order. The algorithm travels as its
 * name, which is read back through otpAlgorithmNamed, so a written payload reads back with the
 * same algorithm.
 */
#include "VaultPayloadJson.h"

namespace kestrova {

void JsonCoding<VaultPayload>::write(JsonWriter& writer, const VaultPayload& payload) {
    writer.beginObject();
    // nameOf gives the exact name that otpAlgorithmNamed accepts when the payload is read.
    writer.field("algorithm", nameOf(payload.algorithm));
    writer.field("digits", payload.digits);
    writer.field("issuer", payload.issuer);
    writer.field("label", payload.label);
    writer.field("periodSeconds", payload.periodSeconds);
    writer.field("secretBase32", payload.secretBase32);
    writer.field("sortOrder", payload.sortOrder);
    writer.endObject();
}

// `path` goes to the object reader together with the value it reads.
VaultPayload JsonCoding<VaultPayload>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    VaultPayload payload;
    payload.issuer = object.optionalString("issuer");
    payload.label = object.string("label");
    payload.secretBase32 = object.optionalString("secretBase32");
    payload.algorithm = object.enumeration("algorithm", &otpAlgorithmNamed);
    payload.digits = object.integer("digits");
    payload.periodSeconds = object.integer("periodSeconds");
    payload.sortOrder = object.optionalInteger("sortOrder");
    return payload;
}

}  // namespace kestrova
