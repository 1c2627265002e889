#include "AccountJson.h"

namespace kestrova {

// Keys are written in byte-wise sorted order; the writer checks it.

void JsonCoding<OTPConflictSnapshot>::write(JsonWriter& writer, const OTPConflictSnapshot& s) {
    writer.beginObject();
    writer.field("algorithm", rawValue(s.algorithm));
    writer.field("digits", s.digits);
    writer.field("issuer", s.issuer);
    writer.field("label", s.label);
    writer.field("periodSeconds", s.periodSeconds);
    writer.field("secretBase32", s.secretBase32);
    writer.field("updatedAt", s.updatedAt);
    writer.field("version", s.version);
    writer.endObject();
}

OTPConflictSnapshot JsonCoding<OTPConflictSnapshot>::read(const QJsonValue& value,
                                                          const QString& path) {
    const JsonObjectReader o(value, path);
    OTPConflictSnapshot s;
    s.issuer = o.optionalString("issuer");
    s.label = o.string("label");
    s.secretBase32 = o.optionalString("secretBase32");
    s.algorithm = o.enumeration("algorithm", &otpAlgorithmFromRawValue);
    s.digits = o.integer("digits");
    s.periodSeconds = o.integer("periodSeconds");
    s.version = o.integer("version");
    s.updatedAt = o.date("updatedAt");
    return s;
}

void JsonCoding<OTPAccount>::write(JsonWriter& writer, const OTPAccount& a) {
    writer.beginObject();
    writer.field("algorithm", rawValue(a.algorithm));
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
    writer.field("syncStatus", rawValue(a.syncStatus));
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
    a.secretBase32 = o.string("secretBase32");
    a.algorithm = o.enumeration("algorithm", &otpAlgorithmFromRawValue);
    a.digits = o.integer("digits");
    a.periodSeconds = o.integer("periodSeconds");
    a.createdAt = o.date("createdAt");
    a.updatedAt = o.date("updatedAt");
    a.remoteID = o.optionalUuid("remoteID");
    a.deletedAt = o.optionalDate("deletedAt");
    a.lastSyncedAt = o.optionalDate("lastSyncedAt");
    a.version = o.integer("version");
    a.syncStatus = o.enumeration("syncStatus", &syncStatusFromRawValue);
    a.sortOrder = o.integer("sortOrder");
    a.localSecretAvailable = o.optionalBoolean("localSecretAvailable");
    a.conflictRemote = o.optionalRecord<OTPConflictSnapshot>("conflictRemote");
    a.favorite = o.optionalBoolean("favorite");
    return a;
}

}  // namespace kestrova
