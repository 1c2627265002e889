/*
 * Converts setup guides and their steps to and from JSON through the JsonCoding specialisations.
 * The writers emit keys in alphabetical order, with the steps array nested through the vector
 * coding. The readers take each field from a JsonObjectReader built with the caller's path.
 */
#include "SetupGuideJson.h"

namespace kestrova {

void JsonCoding<SetupGuideStep>::write(JsonWriter& writer, const SetupGuideStep& step) {
    writer.beginObject();
    writer.field("screenshotUrl", step.screenshotUrl);
    writer.field("text", step.text);
    writer.field("title", step.title);
    writer.endObject();
}

void JsonCoding<SetupGuide>::write(JsonWriter& writer, const SetupGuide& guide) {
    writer.beginObject();
    writer.field("brandKey", guide.brandKey);
    writer.field("id", guide.id);
    writer.field("section", guide.section);
    writer.field("serviceName", guide.serviceName);
    writer.field("sourceUrl", guide.sourceUrl);
    // steps is an array of objects, so its key is written alone and the vector coding then writes
    // each step with the step writer.
    writer.key("steps");
    JsonCoding<std::vector<SetupGuideStep>>::write(writer, guide.steps);
    writer.field("summary", guide.summary);
    writer.field("title", guide.title);
    writer.endObject();
}

SetupGuideStep JsonCoding<SetupGuideStep>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    // The braced initialisation follows the member order title, text, screenshotUrl.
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
    // Each element is read by JsonCoding<SetupGuideStep>::read.
    guide.steps = object.record<std::vector<SetupGuideStep>>("steps");
    return guide;
}

}  // namespace kestrova
