/*
 * Decodes the service's error body and the empty answer, both from JSON objects.
 */
#include "ServerErrorJson.h"

namespace kestrova {

ServerError JsonCoding<ServerError>::read(const QJsonValue& value, const QString& path) {
    const JsonObjectReader object(value, path);
    return ServerError{object.string("message")};
}

EmptyResponse JsonCoding<EmptyResponse>::read(const QJsonValue& value, const QString& path) {
    // Only checks that the value is a JSON object; its result and fields are discarded.
    JsonRead::object(value, path);
    return EmptyResponse{};
}

}  // namespace kestrova
