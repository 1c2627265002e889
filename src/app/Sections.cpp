/*
 * Converts the section enums to their names and back; the reverse lookups scan the all-sections
 * arrays, so a section missing from them can never be found by name.
 */
#include "Sections.h"

namespace kestrova {

QString nameOf(MainSection section) {
    switch (section) {
        case MainSection::accounts:
            return QStringLiteral("accounts");
        case MainSection::guides:
            // The last case breaks out so its name is returned after the switch; an out-of-range
            // value also ends there.
            break;
    }
    return QStringLiteral("guides");
}

QString nameOf(SettingsSection section) {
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

std::optional<MainSection> mainSectionNamed(const QString& text) {
    for (MainSection section : allMainSections) {
        // The first section with that name wins, so names must stay distinct.
        if (nameOf(section) == text) return section;
    }
    return std::nullopt;
}

std::optional<SettingsSection> settingsSectionNamed(const QString& text) {
    for (SettingsSection section : allSettingsSections) {
        if (nameOf(section) == text) return section;
    }
    return std::nullopt;
}

}  // namespace kestrova
