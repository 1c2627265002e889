#pragma once

#include <QSettings>

#include <memory>

#include "app/platform/Preferences.h"

namespace kestrova {

// Preferences kept by QSettings: the user's settings of the organisation "Kestrova", or one
// INI file (tests). Values are written through to storage on every change.
//
// QSettings gives no type back for what it reads from an INI file: a boolean returns as the text
// "true" or "false", which is accepted; a date returns as a date only when it was stored as one.
class SettingsPreferences : public Preferences {
public:
    static constexpr const char* organization = "Kestrova";
    static constexpr const char* application = "Kestrova";

    // The user's settings ("~/.config/Kestrova/Kestrova.conf" on Linux).
    SettingsPreferences();
    // One INI file at `filePath`.
    explicit SettingsPreferences(const QString& filePath);
    ~SettingsPreferences() override;

    bool boolValue(const QString& key) const override;
    void setBool(const QString& key, bool value) override;
    std::optional<QDateTime> date(const QString& key) const override;
    void setDate(const QString& key, const QDateTime& value) override;
    QByteArray bytes(const QString& key) const override;
    void setBytes(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace kestrova
