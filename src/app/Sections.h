#pragma once

#include <QString>

#include <array>
#include <optional>

namespace kestrova {

// The section the main window shows. Names are the case names.
enum class MainSection { accounts, guides };

// The tab the settings window shows. The name is also the tab's title.
enum class SettingsSection { security, account, backup };

inline constexpr std::array<MainSection, 2> allMainSections{MainSection::accounts,
                                                            MainSection::guides};
inline constexpr std::array<SettingsSection, 3> allSettingsSections{
    SettingsSection::security, SettingsSection::account, SettingsSection::backup};

QString nameOf(MainSection section);
QString nameOf(SettingsSection section);
// Exact and case-sensitive: any other text gives none.
std::optional<MainSection> mainSectionNamed(const QString& text);
std::optional<SettingsSection> settingsSectionNamed(const QString& text);

}  // namespace kestrova
