/*
 * Declares the JSON writer and reader for AccountProfile used by the shared JsonCoding mechanism.
 */
#pragma once

#include "core/api/AccountProfile.h"
#include "core/json/Json.h"

namespace kestrova {

template <>
struct JsonCoding<AccountProfile> {
    static void write(JsonWriter& writer, const AccountProfile& profile);
    static AccountProfile read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
