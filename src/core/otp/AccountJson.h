/*
 * Declares the JSON coders for OTP accounts and conflict snapshots. Each pairs a write into a
 * JsonWriter with a read from a QJsonValue at a given path.
 */
#pragma once

#include "core/json/Json.h"
#include "core/otp/OTPAccount.h"
#include "core/otp/OTPConflictSnapshot.h"

namespace kestrova {

template <>
struct JsonCoding<OTPConflictSnapshot> {
    static void write(JsonWriter& writer, const OTPConflictSnapshot& snapshot);
    static OTPConflictSnapshot read(const QJsonValue& value, const QString& path);
};

template <>
struct JsonCoding<OTPAccount> {
    static void write(JsonWriter& writer, const OTPAccount& account);
    static OTPAccount read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
