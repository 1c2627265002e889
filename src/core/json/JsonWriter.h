#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <string_view>
#include <vector>

namespace kestrova {

// A streaming writer of the system's JSON form: compact, UTF-8, dates in whole UTC seconds,
// upper-case UUIDs, absent optionals left out, never null. Record coders write their keys in
// byte-wise sorted order; the writer checks that order so a mistake cannot go unnoticed
// (it throws std::logic_error — a programming error, never a user's).
class JsonWriter {
public:
    JsonWriter();

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);  // ASCII key

    void value(const QString& text);
    void value(qint64 number);
    void value(bool flag);
    void value(int number) { value(static_cast<qint64>(number)); }
    void value(const QDateTime& date);
    void value(const QUuid& uuid);
    void valueRaw(std::string_view json);  // already-encoded JSON (used for nested records)

    template <class T>
    void field(std::string_view name, const T& v) {
        key(name);
        value(v);
    }
    template <class T>
    void field(std::string_view name, const std::optional<T>& v) {
        if (v) field(name, *v);
    }

    void reserve(qsizetype bytes);
    QByteArray take();

private:
    void separate();
    // Room for `count` more bytes; returns where to write them. The vault of thousands of
    // accounts is written through this on every change, so nothing here allocates per value.
    char* claim(qsizetype count);
    void commit(const char* end) { size_ = end - out_.constData(); }
    void put(char c) { *claim(1) = c; }
    void put(std::string_view text);
    struct Level {
        bool isObject;
        bool empty;
        std::string_view lastKey;
    };
    QByteArray out_;  // its size is the capacity; size_ bytes are written
    qsizetype size_ = 0;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

}  // namespace kestrova
