/*
 * Reads and writes preferences through one owned QSettings, checking the type of each value read,
 * so a missing or differently typed entry gives false, no date or empty bytes. Every setter and
 * remove() calls sync(), so each change goes to storage before the call returns.
 */
#include "SettingsPreferences.h"

#include <QVariant>

namespace kestrova {

SettingsPreferences::SettingsPreferences()
    : settings_(
          std::make_unique<QSettings>(QLatin1String(organization), QLatin1String(application))) {}

SettingsPreferences::SettingsPreferences(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

SettingsPreferences::~SettingsPreferences() = default;

bool SettingsPreferences::boolValue(const QString& key) const {
    const QVariant value = settings_->value(key);
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // An INI file returns a boolean as text, so only the exact text "true" counts; "TRUE" or "1"
    // read as false.
    if (value.typeId() == QMetaType::QString) return value.toString() == QLatin1String("true");
    return false;
}

void SettingsPreferences::setBool(const QString& key, bool value) {
    settings_->setValue(key, value);
    settings_->sync();
}

std::optional<QDateTime> SettingsPreferences::date(const QString& key) const {
    const QVariant value = settings_->value(key);
    if (value.typeId() != QMetaType::QDateTime) return std::nullopt;
    const QDateTime stored = value.toDateTime();
    // An invalid stored date counts as absent, so callers only get a valid UTC time.
    if (!stored.isValid()) return std::nullopt;
    return stored.toUTC();
}

void SettingsPreferences::setDate(const QString& key, const QDateTime& value) {
    // Converted before storing, so date() gives back the same instant in UTC.
    settings_->setValue(key, value.toUTC());
    settings_->sync();
}

QByteArray SettingsPreferences::bytes(const QString& key) const {
    const QVariant value = settings_->value(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

void SettingsPreferences::setBytes(const QString& key, const QByteArray& value) {
    settings_->setValue(key, value);
    settings_->sync();
}

void SettingsPreferences::remove(const QString& key) {
    settings_->remove(key);
    settings_->sync();
}

}  // namespace kestrova
