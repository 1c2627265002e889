/*
 * Implements the streaming JSON writer. Values are appended straight to one byte buffer, while a
 * stack of levels records for each open container whether it is an object, whether it is still
 * empty, and its last key. separate() runs before every value to place a comma or consume a
 * pending key. Misuse throws std::logic_error.
 */
#include "JsonWriter.h"

#include <stdexcept>

#include "IsoDate.h"

namespace kestrova {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendEscaped(QByteArray& out, const QString& text) {
    out.append('"');
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const char16_t c = data[i].unicode();
        if (c >= 0x80) {
            // Everything else goes through Qt's UTF-8 encoder; a lone surrogate becomes U+FFFD.
            qsizetype end = i;
            while (end < size && data[end].unicode() >= 0x80) ++end;
            out.append(QStringView(data + i, end - i).toUtf8());
            i = end;
            continue;
        }
        switch (c) {
            case '"':
                out.append("\\\"", 2);
                break;
            case '\\':
                out.append("\\\\", 2);
                break;
            case '\n':
                out.append("\\n", 2);
                break;
            case '\r':
                out.append("\\r", 2);
                break;
            case '\t':
                out.append("\\t", 2);
                break;
            case '\b':
                out.append("\\b", 2);
                break;
            case '\f':
                out.append("\\f", 2);
                break;
            default:
                if (c < 0x20) {
                    out.append("\\u00", 4);
                    out.append(hexDigits[c >> 4]);
                    out.append(hexDigits[c & 0xF]);
                } else {
                    out.append(static_cast<char>(c));
                }
        }
        ++i;
    }
    out.append('"');
}

}  // namespace

JsonWriter::JsonWriter() { levels_.reserve(8); }

// After a key, the value needs no separator, since key() already wrote the comma. A top-level
// value gets none either. In an array, every element but the first is preceded by a comma.
void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.isObject) throw std::logic_error("JsonWriter: a value inside an object needs a key");
    if (!level.empty) out_.append(',');
    level.empty = false;
}

void JsonWriter::beginObject() {
    separate();
    out_.append('{');
    levels_.push_back({true, true, {}});
}

void JsonWriter::endObject() {
    if (levels_.empty() || !levels_.back().isObject || afterKey_) {
        throw std::logic_error("JsonWriter: unbalanced object");
    }
    levels_.pop_back();
    out_.append('}');
}

void JsonWriter::beginArray() {
    separate();
    out_.append('[');
    levels_.push_back({false, true, {}});
}

void JsonWriter::endArray() {
    if (levels_.empty() || levels_.back().isObject) {
        throw std::logic_error("JsonWriter: unbalanced array");
    }
    levels_.pop_back();
    out_.append(']');
}

void JsonWriter::key(std::string_view name) {
    if (levels_.empty() || !levels_.back().isObject || afterKey_) {
        throw std::logic_error("JsonWriter: a key outside an object");
    }
    Level& level = levels_.back();
    // Byte-wise sorted keys make two encodings of one record identical.
    if (!level.empty && !(level.lastKey < name)) {
        throw std::logic_error("JsonWriter: keys out of sorted order");
    }
    if (!level.empty) out_.append(',');
    level.empty = false;
    level.lastKey = name;
    out_.append('"');
    out_.append(name.data(), static_cast<qsizetype>(name.size()));
    out_.append("\":", 2);
    afterKey_ = true;
}

void JsonWriter::value(const QString& text) {
    separate();
    appendEscaped(out_, text);
}

void JsonWriter::value(qint64 number) {
    separate();
    out_.append(QByteArray::number(number));
}

void JsonWriter::value(bool flag) {
    separate();
    out_.append(flag ? "true" : "false");
}

void JsonWriter::value(const QDateTime& date) {
    separate();
    out_.append('"');
    IsoDate::appendFormatted(out_, date);
    out_.append('"');
}

// WithoutBraces gives lower-case hex with dashes; after upper-casing, "1a2b…" is written as
// "1A2B…".
void JsonWriter::value(const QUuid& uuid) {
    separate();
    out_.append('"');
    out_.append(uuid.toByteArray(QUuid::WithoutBraces).toUpper());
    out_.append('"');
}

void JsonWriter::valueRaw(std::string_view json) {
    separate();
    out_.append(json.data(), static_cast<qsizetype>(json.size()));
}

QByteArray JsonWriter::take() {
    // A dangling key or any open container throws. On success the buffer is moved out to the
    // caller.
    if (!levels_.empty() || afterKey_) throw std::logic_error("JsonWriter: unfinished document");
    return std::move(out_);
}

}  // namespace kestrova
