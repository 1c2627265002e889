#pragma once

#include <QByteArray>

#include <vector>

#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

namespace kestrova {

// A JSON array of records.
template <class T>
struct JsonCoding<std::vector<T>> {
    static void write(JsonWriter& writer, const std::vector<T>& values) {
        writer.beginArray();
        for (const T& v : values) JsonCoding<T>::write(writer, v);
        writer.endArray();
    }
    static std::vector<T> read(const QJsonValue& value, const QString& path) {
        const QJsonArray items = JsonRead::array(value, path);
        std::vector<T> result;
        result.reserve(static_cast<std::size_t>(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            result.push_back(JsonCoding<T>::read(items.at(i), JsonRead::indexPath(path, i)));
        }
        return result;
    }
};

// The one shared JSON coding of the system's records: sorted keys, whole-second UTC dates,
// absent optionals omitted. Two encodings of one record are byte-identical.
namespace json {

template <class T>
QByteArray encode(const T& value, IsoDate::Precision datePrecision = IsoDate::Precision::seconds) {
    JsonWriter writer(datePrecision);
    JsonCoding<T>::write(writer, value);
    return writer.take();
}

// Parses the whole document and decodes it strictly; throws DecodingError.
QJsonValue parseDocument(const QByteArray& bytes);

template <class T>
T decode(const QByteArray& bytes) {
    return JsonCoding<T>::read(parseDocument(bytes), QString());
}

}  // namespace json
}  // namespace kestrova
