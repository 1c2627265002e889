/*
 * Stores each preference as a QVariant in a map, and each typed getter answers only when the
 * stored type matches, falling back to false, no date or empty bytes otherwise. Dates are stored
 * and read in UTC.
 */
#pragma once

#include <QMetaType>
#include <QVariant>

#include <map>

#include "app/platform/Preferences.h"

namespace kestrova::test {

// Preferences in memory, typed as stored. put() stores any value, as another version of the
// program might have.
class MemoryPreferences : public Preferences {
public:
    bool boolValue(const QString& key) const override {
        const QVariant value = get(key);
        // A stored non-bool, such as the string "true" put through put(), reads as false.
        return value.typeId() == QMetaType::Bool && value.toBool();
    }
    void setBool(const QString& key, bool value) override { values_[key] = value; }
    std::optional<QDateTime> date(const QString& key) const override {
        const QVariant value = get(key);
        if (value.typeId() != QMetaType::QDateTime) return std::nullopt;
        // Converted to UTC again, since put() may store a date in another zone.
        return value.toDateTime().toUTC();
    }
    void setDate(const QString& key, const QDateTime& value) override {
        values_[key] = value.toUTC();
    }
    QByteArray bytes(const QString& key) const override {
        const QVariant value = get(key);
        return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
    }
    void setBytes(const QString& key, const QByteArray& value) override { values_[key] = value; }
    void remove(const QString& key) override { values_.erase(key); }

    void put(const QString& key, QVariant value) { values_[key] = std::move(value); }
    bool contains(const QString& key) const { return values_.count(key) != 0; }
    QVariant get(const QString& key) const {
        const auto found = values_.find(key);
        // An absent key gives an invalid QVariant, which every typed getter treats as missing.
        return found == values_.end() ? QVariant() : found->second;
    }

private:
    std::map<QString, QVariant> values_;
};

}  // namespace kestrova::test
