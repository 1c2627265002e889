/*
 * Strict typed reading of QJsonValue for the record decoders. The free JsonRead functions check
 * one value's JSON type and content, and throw DecodingError with the path they are given.
 * JsonObjectReader looks fields up in one object and tests the common case inline. When a value is
 * wrong, it calls the matching JsonRead function with a freshly built path, and that function
 * throws. Dates go through IsoDate::parse, UUIDs through a shape check before QUuid, and Base64
 * through Qt's aborting decoder.
 */
#include "JsonReader.h"

#include "core/json/IsoDate.h"

namespace kestrova {

namespace JsonRead {

namespace {

// The message reads e.g. "Expected an integer", together with the path of the offending value.
[[noreturn]] void typeMismatch(const char* expected, const QString& path) {
    throw DecodingError(QStringLiteral("Expected ") + QLatin1String(expected), path);
}

std::optional<QByteArray> fromBase64(const QString& text) {
    // AbortOnBase64DecodingErrors makes any character outside the alphabet fail the decode instead
    // of being skipped. Characters beyond Latin-1 become '?' in toLatin1, so they fail too.
    auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::move(decoded.decoded);
}

// The records' form of a UUID: 36 characters, hyphens after the 8th, 12th, 16th and 20th hex
// digit, digits in either case. QUuid reads the digits; on its own it would also take braces
// and text after the 36th character.
std::optional<QUuid> uuidFromText(QStringView text) {
    // The length and hyphen checks reject the braced form and any trailing text before QUuid sees
    // them; positions 8, 13, 18 and 23 are the hyphens of the 8-4-4-4-12 groups.
    if (text.size() != 36 || text[8] != u'-' || text[13] != u'-' || text[18] != u'-' ||
        text[23] != u'-') {
        return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(text);
    // QUuid answers a text it cannot read with the nil UUID, which is also a valid text's value.
    if (uuid.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000")) {
        return std::nullopt;
    }
    return uuid;
}

}  // namespace

QString childPath(const QString& path, const char* key) {
    // At the top level the key stands alone: "" and "id" give "id", while "items[3]" and "id" give
    // "items[3].id".
    if (path.isEmpty()) return QLatin1String(key);
    return path + QLatin1Char('.') + QLatin1String(key);
}

QString childPath(const QString& path, const QString& key) {
    if (path.isEmpty()) return key;
    return path + QLatin1Char('.') + key;
}

QString indexPath(const QString& path, qsizetype index) {
    // No dot goes before the bracket: "" and 3 give "[3]", and "items" and 3 give "items[3]".
    return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

QJsonObject object(const QJsonValue& value, const QString& path) {
    if (!value.isObject()) typeMismatch("an object", path);
    return value.toObject();
}

QJsonArray array(const QJsonValue& value, const QString& path) {
    if (!value.isArray()) typeMismatch("an array", path);
    return value.toArray();
}

QString string(const QJsonValue& value, const QString& path) {
    if (!value.isString()) typeMismatch("a string", path);
    return value.toString();
}

qint64 integer(const QJsonValue& value, const QString& path) {
    // Qt treats every JSON number as a double, so isDouble admits integers as well; the
    // whole-number test follows.
    if (!value.isDouble()) typeMismatch("an integer", path);
    // toInteger() falls back to its argument when the number is not a whole 64-bit value;
    // two different fallbacks tell that case apart from a genuine value.
    const qint64 first = value.toInteger(0);
    // 2.5 gives 0 and then 1, so it is refused. 7 gives 7 both times. A whole number too large for
    // qint64 returns each fallback and is refused.
    if (first != value.toInteger(1)) typeMismatch("an integer", path);
    return first;
}

bool boolean(const QJsonValue& value, const QString& path) {
    if (!value.isBool()) typeMismatch("a boolean", path);
    return value.toBool();
}

QDateTime date(const QJsonValue& value, const QString& path) {
    // A non-string is a type mismatch; a string that IsoDate::parse refuses gets its own reason.
    if (!value.isString()) typeMismatch("a date string", path);
    if (auto parsed = IsoDate::parse(value.toString())) return *parsed;
    throw DecodingError(QStringLiteral("Invalid ISO-8601 date"), path);
}

QUuid uuid(const QJsonValue& value, const QString& path) {
    // string() throws first for a non-string, so a number here reports "Expected a string".
    const QString text = string(value, path);
    if (auto parsed = uuidFromText(text)) return *parsed;
    throw DecodingError(QStringLiteral("Attempted to decode UUID from invalid UUID string"), path);
}

QByteArray base64(const QJsonValue& value, const QString& path) {
    // A non-string fails in string() before any decoding is tried.
    if (auto decoded = fromBase64(string(value, path))) return *std::move(decoded);
    throw DecodingError(QStringLiteral("Invalid Base64"), path);
}

}  // namespace JsonRead

// object_ is declared before path_, so it is built while path still holds its text; the move into
// path_ comes second. A non-object value throws here.
JsonObjectReader::JsonObjectReader(const QJsonValue& value, QString path)
    : object_(JsonRead::object(value, path)), path_(std::move(path)) {}

QString JsonObjectReader::string(const char* key) const {
    // Fast path: a string returns without building a path. Otherwise JsonRead::string is called
    // only so that it throws with the full path.
    const QJsonValue v = required(key);
    if (v.isString()) return v.toString();
    return JsonRead::string(v, child(key));
}

qint64 JsonObjectReader::integer(const char* key) const {
    const QJsonValue v = required(key);
    // The same whole-number test as JsonRead::integer, done inline. A fraction or a non-number
    // falls through, and JsonRead::integer throws with the path.
    if (v.isDouble()) {
        const qint64 first = v.toInteger(0);
        if (first == v.toInteger(1)) return first;
    }
    return JsonRead::integer(v, child(key));
}

bool JsonObjectReader::boolean(const char* key) const {
    const QJsonValue v = required(key);
    if (v.isBool()) return v.toBool();
    return JsonRead::boolean(v, child(key));
}

QDateTime JsonObjectReader::date(const char* key) const {
    const QJsonValue v = required(key);
    if (v.isString()) {
        // A string that fails to parse also falls through; JsonRead::date parses it again and
        // throws "Invalid ISO-8601 date".
        if (auto parsed = IsoDate::parse(v.toString())) return *parsed;
    }
    return JsonRead::date(v, child(key));
}

QUuid JsonObjectReader::uuid(const char* key) const {
    const QJsonValue v = required(key);
    if (v.isString()) {
        // As with dates, a failed text is read again by JsonRead::uuid, which throws the UUID
        // reason.
        if (auto parsed = JsonRead::uuidFromText(v.toString())) return *parsed;
    }
    return JsonRead::uuid(v, child(key));
}

QByteArray JsonObjectReader::base64(const char* key) const {
    const QJsonValue v = required(key);
    if (v.isString()) {
        // Bad Base64 is decoded a second time by JsonRead::base64, which throws "Invalid Base64".
        if (auto decoded = JsonRead::fromBase64(v.toString())) return *std::move(decoded);
    }
    return JsonRead::base64(v, child(key));
}

QJsonValue JsonObjectReader::required(const char* key) const {
    // An absent key reads as undefined and an explicit null as null; required fields refuse both,
    // with different reasons.
    const QJsonValue value = object_.value(QLatin1String(key));
    if (value.isUndefined()) throw DecodingError(QStringLiteral("Missing key"), child(key));
    if (value.isNull()) throw DecodingError(QStringLiteral("Unexpected null"), child(key));
    return value;
}

QJsonValue JsonObjectReader::optional(const char* key) const {
    // Undefined when the key is absent; the optional readers below treat undefined and null alike.
    return object_.value(QLatin1String(key));
}

std::optional<QString> JsonObjectReader::optionalString(const char* key) const {
    const QJsonValue v = optional(key);
    // Absent and null give no value. Anything else must still be valid, so "name": 5 throws. The
    // key is then looked up a second time through required().
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return string(key);
}

std::optional<qint64> JsonObjectReader::optionalInteger(const char* key) const {
    const QJsonValue v = optional(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return integer(key);
}

std::optional<bool> JsonObjectReader::optionalBoolean(const char* key) const {
    const QJsonValue v = optional(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return boolean(key);
}

std::optional<QDateTime> JsonObjectReader::optionalDate(const char* key) const {
    const QJsonValue v = optional(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return date(key);
}

std::optional<QUuid> JsonObjectReader::optionalUuid(const char* key) const {
    const QJsonValue v = optional(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return uuid(key);
}

}  // namespace kestrova
