#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kestrova {

// The user's preferences: booleans, dates and opaque bytes under dotted keys
// ("kestrova.lock.biometrics", "kestrova.sync.cursor.<e-mail>", "kestrova.window.geometry"). A
// change is written at once; nothing waits for the exit.
class Preferences {
public:
    virtual ~Preferences() = default;

    // The stored boolean; false when the key is absent or holds anything but a boolean.
    virtual bool boolValue(const QString& key) const = 0;
    virtual void setBool(const QString& key, bool value) = 0;

    // The stored date, in UTC; absent when the key is absent or holds anything but a date.
    virtual std::optional<QDateTime> date(const QString& key) const = 0;
    virtual void setDate(const QString& key, const QDateTime& value) = 0;

    // The stored bytes; empty when the key is absent or holds anything but bytes.
    virtual QByteArray bytes(const QString& key) const = 0;
    virtual void setBytes(const QString& key, const QByteArray& value) = 0;

    virtual void remove(const QString& key) = 0;
};

}  // namespace kestrova
