#pragma once

#include "core/catalog/SetupGuide.h"
#include "core/json/Json.h"

namespace kestrova {

// Every field required except a step's "screenshotUrl". The client reads guides; the service
// reads its guide file and writes the listing.
template <>
struct JsonCoding<SetupGuideStep> {
    static void write(JsonWriter& writer, const SetupGuideStep& step);
    static SetupGuideStep read(const QJsonValue& value, const QString& path);
};
template <>
struct JsonCoding<SetupGuide> {
    static void write(JsonWriter& writer, const SetupGuide& guide);
    static SetupGuide read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
