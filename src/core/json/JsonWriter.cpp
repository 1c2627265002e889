/*
 * Writes compact JSON straight into a byte buffer that grows by doubling, with no intermediate
 * document. A stack of levels records, for each open object or array, whether it has a member yet,
 * its key order and its last key; afterKey_ marks a key that still waits for its value. Each value
 * call first runs separate(), which adds the comma or consumes the pending key, then claims the
 * worst-case byte count and writes into it. Misuse throws std::logic_error: a value in an object
 * without a key, keys out of byte order, unbalanced ends, or taking an unfinished document.
 */
#include "JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "core/json/IsoDate.h"

namespace kestrova {

namespace {

constexpr char lowerHex[] = "0123456789abcdef";
constexpr char upperHex[] = "0123456789ABCDEF";

// Encodes code points from U+0080 up; callers write ASCII themselves, so there is no one-byte
// form. Below U+0800 it writes two bytes, below U+10000 three, otherwise four, and the last line
// adds the final continuation byte of each form. é (U+00E9) writes C3 A9.
char* writeUtf8(char* p, char32_t codePoint) {
    if (codePoint < 0x800) {
        *p++ = static_cast<char>(0xC0 | (codePoint >> 6));
    } else if (codePoint < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (codePoint >> 12));
        *p++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (codePoint >> 18));
        *p++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    return p;
}

char* writeEscapedAscii(char* p, char16_t c) {
    switch (c) {
        case '"':
            *p++ = '\\';
            *p++ = '"';
            return p;
        case '\\':
            *p++ = '\\';
            *p++ = '\\';
            return p;
        case '\n':
            *p++ = '\\';
            *p++ = 'n';
            return p;
        case '\r':
            *p++ = '\\';
            *p++ = 'r';
            return p;
        case '\t':
            *p++ = '\\';
            *p++ = 't';
            return p;
        case '\b':
            *p++ = '\\';
            *p++ = 'b';
            return p;
        case '\f':
            *p++ = '\\';
            *p++ = 'f';
            return p;
        default:
            std::memcpy(p, "\\u00", 4);
            p[4] = lowerHex[c >> 4];
            p[5] = lowerHex[c & 0xF];
            return p + 6;
    }
}

char* writeEscapedUnit(char* p, char16_t c) {
    std::memcpy(p, "\\u", 2);
    p[2] = lowerHex[c >> 12];
    p[3] = lowerHex[(c >> 8) & 0xF];
    p[4] = lowerHex[(c >> 4) & 0xF];
    p[5] = lowerHex[c & 0xF];
    return p + 6;
}

// What becomes of a lone surrogate: U+FFFD in a value; \uXXXX in a run-time key, so the key
// reads back as the same text.
enum class LoneSurrogate { replaced, escaped };

// A JSON string of UTF-16 text as UTF-8.
template <LoneSurrogate loneSurrogate>
char* writeString(char* p, const QChar* data, qsizetype size) {
    *p++ = '"';
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        // Printable ASCII goes out unchanged, 0x7F included; controls, quotes and backslashes are
        // escaped.
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                *p++ = static_cast<char>(c);
            } else {
                p = writeEscapedAscii(p, c);
            }
        } else if (QChar::isHighSurrogate(c) && i + 1 < size &&
                   QChar::isLowSurrogate(data[i + 1].unicode())) {
            p = writeUtf8(p, QChar::surrogateToUcs4(c, data[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            if constexpr (loneSurrogate == LoneSurrogate::escaped) {
                p = writeEscapedUnit(p, c);
            } else {
                p = writeUtf8(p, 0xFFFD);
            }
        } else {
            p = writeUtf8(p, c);
        }
    }
    *p++ = '"';
    return p;
}

char* writeHex(char* p, quint64 value, int digits) {
    // Fills from the right, so the low bits land last and digits limits how much of value is
    // written: 0x1a2b with 4 digits writes 1A2B.
    for (int i = digits - 1; i >= 0; --i) {
        p[i] = upperHex[value & 0xF];
        value >>= 4;
    }
    return p + digits;
}

// Byte-wise a < b for short ASCII keys; most keys differ in their first byte.
bool sortsBefore(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    // Bytes compare as unsigned, which is the order of UTF-8 text. When one key is a prefix of the
    // other, the shorter sorts first, so id comes before idx.
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
}

}  // namespace

JsonWriter::JsonWriter(IsoDate::Precision datePrecision) : datePrecision_(datePrecision) {
    levels_.reserve(8);
}

char* JsonWriter::claim(qsizetype count) {
    // Grows to double the current size, or to what is needed plus 256 bytes, whichever is more.
    // From an empty buffer, a claim of 38 bytes resizes it to 294. A pointer from an earlier claim
    // is invalid once this reallocates.
    if (size_ + count > out_.size()) {
        out_.resize(std::max(out_.size() * 2, size_ + count + 256));
    }
    char* at = out_.data() + size_;
    // size_ counts the bytes written; out_ beyond it is spare room that take() trims.
    size_ += count;
    return at;
}

void JsonWriter::put(std::string_view text) {
    std::memcpy(claim(static_cast<qsizetype>(text.size())), text.data(), text.size());
}

void JsonWriter::separate() {
    // A value right after a key needs no comma; the key has already placed it.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // At the top level there is nothing to separate.
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.isObject) throw std::logic_error("JsonWriter: a value inside an object needs a key");
    // In an array, every element but the first is preceded by a comma.
    if (!level.empty) put(',');
    level.empty = false;
}

void JsonWriter::beginObject(KeyOrder order) {
    separate();
    put('{');
    // A new object starts empty, so its first key gets no comma.
    levels_.push_back({true, true, order, {}});
}

void JsonWriter::endObject() {
    // A key still waiting for its value also leaves the object unbalanced.
    if (levels_.empty() || !levels_.back().isObject || afterKey_) {
        throw std::logic_error("JsonWriter: unbalanced object");
    }
    levels_.pop_back();
    put('}');
}

void JsonWriter::beginArray() {
    separate();
    put('[');
    levels_.push_back({false, true, KeyOrder::sorted, {}});
}

void JsonWriter::endArray() {
    if (levels_.empty() || levels_.back().isObject) {
        throw std::logic_error("JsonWriter: unbalanced array");
    }
    levels_.pop_back();
    put(']');
}

void JsonWriter::key(std::string_view name) {
    if (levels_.empty() || !levels_.back().isObject || afterKey_) {
        throw std::logic_error("JsonWriter: a key outside an object");
    }
    Level& level = levels_.back();
    // Byte-wise sorted keys make two encodings of one record identical.
    if (level.order == KeyOrder::sorted && !level.empty && !sortsBefore(level.lastKey, name)) {
        throw std::logic_error("JsonWriter: keys out of sorted order");
    }
    // Claims room for the comma, the quotes, the name and the colon at once; the name is copied
    // without escaping.
    char* p = claim(static_cast<qsizetype>(name.size()) + 4);
    if (!level.empty) {
        *p++ = ',';
    } else {
        --size_;  // the comma's byte was not needed
    }
    level.empty = false;
    level.lastKey = name;
    *p++ = '"';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p++ = '"';
    *p = ':';
    afterKey_ = true;
}

// Called by map() only, in the map's order: the keys need no order check.
void JsonWriter::mapKey(const QString& name) {
    Level& level = levels_.back();
    char* p = claim(name.size() * 6 + 4);  // the comma, the quotes and the colon
    if (!level.empty) *p++ = ',';
    level.empty = false;
    p = writeString<LoneSurrogate::escaped>(p, name.constData(), name.size());
    *p++ = ':';
    commit(p);
    afterKey_ = true;
}

void JsonWriter::value(const QString& text) {
    separate();
    char* p = claim(text.size() * 6 + 2);  // the longest form of one UTF-16 unit is \u00XX
    commit(writeString<LoneSurrogate::replaced>(p, text.constData(), text.size()));
}

void JsonWriter::value(qint64 number) {
    separate();
    char* p = claim(20);
    // 20 bytes fit the longest 64-bit integer, -9223372036854775808.
    commit(std::to_chars(p, p + 20, number).ptr);
}

void JsonWriter::value(bool flag) {
    separate();
    put(flag ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::value(const QDateTime& date) {
    separate();
    // maximumFormattedLength plus the two quotes. The precision comes from the constructor, so
    // every date in one document is written alike.
    char* p = claim(IsoDate::maximumFormattedLength + 2);
    *p++ = '"';
    p = IsoDate::writeFormatted(p, date, datePrecision_);
    *p++ = '"';
    commit(p);
}

void JsonWriter::value(const QUuid& uuid) {
    separate();
    // Exactly 38 bytes: two quotes, 32 hex digits and four hyphens. The closing quote ends the
    // claim, so nothing needs committing.
    char* p = claim(38);
    *p++ = '"';
    p = writeHex(p, uuid.data1, 8);
    *p++ = '-';
    p = writeHex(p, uuid.data2, 4);
    *p++ = '-';
    p = writeHex(p, uuid.data3, 4);
    *p++ = '-';
    // The first two bytes of data4 form the fourth group, and the remaining six bytes form the
    // twelve-digit node.
    p = writeHex(p, (quint64{uuid.data4[0]} << 8) | uuid.data4[1], 4);
    *p++ = '-';
    quint64 node = 0;
    for (int i = 2; i < 8; ++i) node = (node << 8) | uuid.data4[i];
    p = writeHex(p, node, 12);
    *p = '"';
}

void JsonWriter::base64(const QByteArray& bytes) {
    const QByteArray text = bytes.toBase64();
    separate();
    // Standard alphabet with padding; the claim is exact, quotes included.
    char* p = claim(text.size() + 2);
    *p++ = '"';
    std::memcpy(p, text.constData(), static_cast<std::size_t>(text.size()));
    p[text.size()] = '"';
}

QByteArray JsonWriter::take() {
    // A document with an open level or a key still waiting for its value cannot be taken.
    if (!levels_.empty() || afterKey_) throw std::logic_error("JsonWriter: unfinished document");
    // Trimmed to the written bytes before the move, so the result holds the document and nothing
    // after it.
    out_.resize(size_);
    size_ = 0;
    return std::move(out_);
}

}  // namespace kestrova
