#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

#include "core/json/DecodingError.h"

namespace kestrova {

template <class T>
struct JsonCoding;  // specialised per record: static void write(JsonWriter&, const T&);
                    //                         static T read(const QJsonValue&, const QString&
                    //                         path);

// Strict readers of JSON values for the record coders. A wrong JSON type, a missing or null
// required key, a fraction where an integer belongs, an unknown enumeration text, a bad date or
// bad Base64 throws DecodingError naming the path. An absent or null optional key gives no value.
namespace JsonRead {

QJsonObject object(const QJsonValue& value, const QString& path);
QJsonArray array(const QJsonValue& value, const QString& path);
QString string(const QJsonValue& value, const QString& path);
qint64 integer(const QJsonValue& value, const QString& path);
bool boolean(const QJsonValue& value, const QString& path);
QDateTime date(const QJsonValue& value, const QString& path);
QUuid uuid(const QJsonValue& value, const QString& path);  // any letter case, hyphenated form
// The standard alphabet; padding may be left out, but nothing else is accepted.
QByteArray base64(const QJsonValue& value, const QString& path);

QString childPath(const QString& path, const char* key);
QString childPath(const QString& path, const QString& key);
QString indexPath(const QString& path, qsizetype index);

}  // namespace JsonRead

// Reads the fields of one JSON object.
class JsonObjectReader {
public:
    JsonObjectReader(const QJsonValue& value, QString path);

    // The path of a field is only built when reading it fails: a vault holds thousands of
    // records, and the happy path must not allocate per field.
    QString string(const char* key) const;
    qint64 integer(const char* key) const;
    bool boolean(const char* key) const;
    QDateTime date(const char* key) const;
    QUuid uuid(const char* key) const;
    QByteArray base64(const char* key) const;
    template <class T>
    T record(const char* key) const {
        return JsonCoding<T>::read(required(key), child(key));
    }
    // An object whose keys are chosen by its writer, each value read by `readValue`
    // (e.g. &JsonRead::base64). A small map: each member's path is built as it is read.
    template <class V>
    QMap<QString, V> map(const char* key, V (*readValue)(const QJsonValue&, const QString&)) const {
        const QString path = child(key);
        const QJsonObject members = JsonRead::object(required(key), path);
        QMap<QString, V> result;
        for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
            result.insert(it.key(), readValue(it.value(), JsonRead::childPath(path, it.key())));
        }
        return result;
    }
    // An enumeration read through its exact raw-value constructor.
    template <class E>
    E enumeration(const char* key, std::optional<E> (*fromName)(const QString&)) const {
        const QString text = string(key);
        if (auto result = fromName(text)) return *result;
        throw DecodingError(QStringLiteral("Cannot initialize from invalid value ") + text,
                            child(key));
    }

    std::optional<QString> optionalString(const char* key) const;
    std::optional<qint64> optionalInteger(const char* key) const;
    std::optional<bool> optionalBoolean(const char* key) const;
    std::optional<QDateTime> optionalDate(const char* key) const;
    std::optional<QUuid> optionalUuid(const char* key) const;
    template <class T>
    std::optional<T> optionalRecord(const char* key) const {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) return std::nullopt;
        return JsonCoding<T>::read(v, child(key));
    }

    const QJsonObject& object() const { return object_; }

private:
    QJsonValue required(const char* key) const;
    QJsonValue optional(const char* key) const;
    QString child(const char* key) const { return JsonRead::childPath(path_, key); }
    QJsonObject object_;
    QString path_;
};

}  // namespace kestrova
