#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "json/Json.h"

namespace kestrova {

// One step of a setup guide; screenshotUrl is an absolute image URL when present.
struct SetupGuideStep {
    QString title;
    QString text;
    std::optional<QString> screenshotUrl;

    bool operator==(const SetupGuideStep&) const = default;
};

// Instructions, published by the sync service, for turning on two-factor authentication at
// one popular service. id is the guide's identity in lists and sheets.
struct SetupGuide {
    QString id;
    QString title;
    QString serviceName;
    QString brandKey;
    QString section;
    QString summary;
    QString sourceUrl;
    std::vector<SetupGuideStep> steps;

    bool operator==(const SetupGuide&) const = default;
};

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
