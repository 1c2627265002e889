#include "Sections.h"

namespace kestrova {

QString rawValue(MainSection section) {
    switch (section) {
        case MainSection::accounts:
            return QStringLiteral("accounts");
        case MainSection::guides:
            break;
    }
    return QStringLiteral("guides");
}

QString rawValue(SettingsSection section) {
    switch (section) {
        case SettingsSection::security:
            return QStringLiteral("Безопасность");
        case SettingsSection::account:
            return QStringLiteral("Аккаунт");
        case SettingsSection::backup:
            break;
    }
    return QStringLiteral("Резервные копии");
}

std::optional<MainSection> mainSectionFromRawValue(const QString& text) {
    for (MainSection section : allMainSections) {
        if (rawValue(section) == text) return section;
    }
    return std::nullopt;
}

std::optional<SettingsSection> settingsSectionFromRawValue(const QString& text) {
    for (SettingsSection section : allSettingsSections) {
        if (rawValue(section) == text) return section;
    }
    return std::nullopt;
}

}  // namespace kestrova
