#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>
#include <string_view>
#include <vector>

#include "core/json/IsoDate.h"

namespace kestrova {

// A streaming writer of the system's JSON form: compact, UTF-8, dates in whole UTC seconds (or,
// for the sync service's answers, in milliseconds: chosen per writer), upper-case UUIDs, bytes in
// padded standard Base64, absent optionals left out, never null. Record coders write their keys in
// byte-wise sorted order; the writer checks that order so a mistake cannot go unnoticed (it throws
// std::logic_error — a programming error, never a user's).
class JsonWriter {
public:
    // `asWritten` is for a stored form whose key order was fixed before keys were sorted (the
    // PIN credential: "salt", then "hash"); its keys are written as they come, unchecked.
    enum class KeyOrder : unsigned char { sorted, asWritten };

    explicit JsonWriter(IsoDate::Precision datePrecision = IsoDate::Precision::seconds);

    void beginObject(KeyOrder order = KeyOrder::sorted);
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);  // ASCII key

    void value(const QString& text);
    void value(qint64 number);
    void value(bool flag);
    void value(const QDateTime& date);
    void value(const QUuid& uuid);
    void base64(const QByteArray& bytes);

    // An object whose keys are chosen at run time: the map's keys in the map's own (sorted)
    // order, each value written by `writeValue` (e.g. &JsonWriter::base64). A key is escaped
    // like any string, except that a lone surrogate is kept as \uXXXX: the key reads back as
    // the same text.
    template <class V>
    void map(const QMap<QString, V>& members, void (JsonWriter::*writeValue)(const V&)) {
        beginObject();
        for (auto it = members.cbegin(); it != members.cend(); ++it) {
            mapKey(it.key());
            (this->*writeValue)(it.value());
        }
        endObject();
    }

    template <class T>
    void field(std::string_view name, const T& v) {
        key(name);
        value(v);
    }
    template <class T>
    void field(std::string_view name, const std::optional<T>& v) {
        if (v) field(name, *v);
    }

    QByteArray take();

private:
    void separate();
    void mapKey(const QString& name);
    // Room for `count` more bytes; returns where to write them. The vault of thousands of
    // accounts is written through this on every change, so nothing here allocates per value.
    char* claim(qsizetype count);
    void commit(const char* end) { size_ = end - out_.constData(); }
    void put(char c) { *claim(1) = c; }
    void put(std::string_view text);
    struct Level {
        bool isObject;
        bool empty;
        KeyOrder order;
        std::string_view lastKey;
    };
    QByteArray out_;  // its size is the capacity; size_ bytes are written
    qsizetype size_ = 0;
    std::vector<Level> levels_;
    bool afterKey_ = false;
    IsoDate::Precision datePrecision_;
};

}  // namespace kestrova
