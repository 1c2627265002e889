/*
 * Encodes and decodes OTP accounts and their conflict snapshots as JSON objects. Each write method
 * emits its keys by hand in byte-wise sorted order through JsonWriter, which throws
 * std::logic_error on any misordered key. Each read method pulls fields by name from a
 * JsonObjectReader, so its order need not match the write order. An account's conflict snapshot is
 * nested as an object under "conflictRemote" and is written and read by the snapshot's own coder.
 */
#include "AccountJson.h"

namespace kestrova {

// Keys are written in byte-wise sorted order; the writer checks it.

// The snapshot is stored flat, without the payload's position.
void JsonCoding<OTPConflictSnapshot>::write(JsonWriter& writer, const OTPConflictSnapshot& s) {
    const VaultPayload& p = s.payload;
    writer.beginObject();
    writer.field("algorithm", nameOf(p.algorithm));
    writer.field("digits", p.digits);
    writer.field("issuer", p.issuer);
    writer.field("label", p.label);
    writer.field("periodSeconds", p.periodSeconds);
    writer.field("secretBase32", p.secretBase32);
    // Dates go through IsoDate::appendFormatted, which drops the fraction of a second: an
    // updatedAt of 12:00:00.750 UTC is stored as "…T12:00:00Z" and reads back 750 ms earlier.
    writer.field("updatedAt", s.updatedAt);
    writer.field("version", s.version);
    writer.endObject();
}

OTPConflictSnapshot JsonCoding<OTPConflictSnapshot>::read(const QJsonValue& value,
                                                          const QString& path) {
    const JsonObjectReader o(value, path);
    OTPConflictSnapshot s;
    // The order of these reads is free, because fields are looked up by name, not by position.
    s.payload.issuer = o.optionalString("issuer");
    s.payload.label = o.string("label");
    s.payload.secretBase32 = o.optionalString("secretBase32");
    s.payload.algorithm = o.enumeration("algorithm", &otpAlgorithmNamed);
    s.payload.digits = o.integer("digits");
    s.payload.periodSeconds = o.integer("periodSeconds");
    s.version = o.integer("version");
    s.updatedAt = o.date("updatedAt");
    return s;
}

void JsonCoding<OTPAccount>::write(JsonWriter& writer, const OTPAccount& a) {
    writer.beginObject();
    writer.field("algorithm", nameOf(a.algorithm));
    // field() cannot be used here because the writer has no value overload for a snapshot. The key
    // is written alone, and the nested coder's beginObject supplies its value. Placing it between
    // "algorithm" and "createdAt" keeps the sorted order.
    if (a.conflictRemote) {
        writer.key("conflictRemote");
        JsonCoding<OTPConflictSnapshot>::write(writer, *a.conflictRemote);
    }
    writer.field("createdAt", a.createdAt);
    writer.field("deletedAt", a.deletedAt);
    writer.field("digits", a.digits);
    writer.field("favorite", a.favorite);
    writer.field("id", a.id);
    writer.field("issuer", a.issuer);
    writer.field("label", a.label);
    writer.field("lastSyncedAt", a.lastSyncedAt);
    writer.field("localSecretAvailable", a.localSecretAvailable);
    writer.field("periodSeconds", a.periodSeconds);
    writer.field("remoteID", a.remoteID);
    writer.field("secretBase32", a.secretBase32);
    writer.field("sortOrder", a.sortOrder);
    writer.field("syncStatus", nameOf(a.syncStatus));
    writer.field("updatedAt", a.updatedAt);
    writer.field("version", a.version);
    writer.endObject();
}

OTPAccount JsonCoding<OTPAccount>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader o(value, path);
    OTPAccount a;
    a.id = o.uuid("id");
    a.issuer = o.optionalString("issuer");
    a.label = o.string("label");
    // Unlike the snapshot, where secretBase32 is read as optional, an account must carry its
    // secret.
    a.secretBase32 = o.string("secretBase32");
    a.algorithm = o.enumeration("algorithm", &otpAlgorithmNamed);
    a.digits = o.integer("digits");
    a.periodSeconds = o.integer("periodSeconds");
    a.createdAt = o.date("createdAt");
    a.updatedAt = o.date("updatedAt");
    a.remoteID = o.optionalUuid("remoteID");
    a.deletedAt = o.optionalDate("deletedAt");
    a.lastSyncedAt = o.optionalDate("lastSyncedAt");
    a.version = o.integer("version");
    a.syncStatus = o.enumeration("syncStatus", &syncStatusNamed);
    a.sortOrder = o.integer("sortOrder");
    a.localSecretAvailable = o.optionalBoolean("localSecretAvailable");
    a.conflictRemote = o.optionalRecord<OTPConflictSnapshot>("conflictRemote");
    a.favorite = o.optionalBoolean("favorite");
    return a;
}

}  // namespace kestrova
