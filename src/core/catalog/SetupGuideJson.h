#pragma once

#include "catalog/SetupGuide.h"
#include "json/Json.h"

namespace kestrova {

// Reading only: every field required except a step's "screenshotUrl".
template <>
struct JsonCoding<SetupGuideStep> {
    static SetupGuideStep read(const QJsonValue& value, const QString& path);
};
template <>
struct JsonCoding<SetupGuide> {
    static SetupGuide read(const QJsonValue& value, const QString& path);
};

}  // namespace kestrova
