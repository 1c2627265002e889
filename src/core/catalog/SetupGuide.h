#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace kestrova {

// One step of a setup guide; screenshotUrl is an absolute image URL when present.
struct SetupGuideStep {
    QString title;
    QString text;
    std::optional<QString> screenshotUrl;

    bool operator==(const SetupGuideStep&) const = default;
};

// Instructions, published by the sync service, for turning on two-factor authentication at
// one popular service. id is the guide's identity in lists and dialogs.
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

}  // namespace kestrova
