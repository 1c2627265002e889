/*
 * Builds the error answer every failure gets, a JSON object whose single field is the
 * client-readable message.
 */
#include "HttpResponse.h"

#include "core/json/JsonWriter.h"

namespace kestrova::server {

HttpResponse HttpResponse::error(int status, const QString& message) {
    JsonWriter writer;
    writer.beginObject();
    writer.field("message", message);
    writer.endObject();
    return {status, writer.take(), {}};
}

}  // namespace kestrova::server
