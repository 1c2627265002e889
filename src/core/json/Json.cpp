/*
 * Parses the bytes with Qt's JSON parser and returns the top-level array or object for the record
 * decoders. A parse error, or any other kind of document, throws DecodingError with an empty path.
 */
#include "Json.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace kestrova::json {

QJsonValue parseDocument(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        throw DecodingError(
            QStringLiteral("The given data was not valid JSON: ") + error.errorString(), QString());
    }
    if (document.isArray()) return document.array();
    if (document.isObject()) return document.object();
    throw DecodingError(QStringLiteral("The given data was not valid JSON"), QString());
}

}  // namespace kestrova::json
