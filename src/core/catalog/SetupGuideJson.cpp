#include "SetupGuideJson.h"

namespace kestrova {

SetupGuideStep JsonCoding<SetupGuideStep>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    return SetupGuideStep{object.string("title"), object.string("text"),
                          object.optionalString("screenshotUrl")};
}

SetupGuide JsonCoding<SetupGuide>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    SetupGuide guide;
    guide.id = object.string("id");
    guide.title = object.string("title");
    guide.serviceName = object.string("serviceName");
    guide.brandKey = object.string("brandKey");
    guide.section = object.string("section");
    guide.summary = object.string("summary");
    guide.sourceUrl = object.string("sourceUrl");
    guide.steps = object.record<std::vector<SetupGuideStep>>("steps");
    return guide;
}

}  // namespace kestrova
