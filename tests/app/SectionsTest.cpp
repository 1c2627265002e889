/*
 * Checks section names in both directions: nameOf gives each title, the Named lookups read exactly
 * those titles back, and the arrays list settings sections in their declared order. Lookups must
 * match exactly: an empty text, another case, another language or a trailing space all give
 * nullopt.
 */
#include <gtest/gtest.h>

#include "app/Sections.h"

namespace kestrova {
namespace {

TEST(SectionsTest, NamesAreTheTitlesAndOnlyThemReadBack) {
    const std::pair<SettingsSection, QString> settings[] = {
        {SettingsSection::security, QStringLiteral("Безопасность")},
        {SettingsSection::account, QStringLiteral("Аккаунт")},
        {SettingsSection::backup, QStringLiteral("Резервные копии")},
    };
    for (std::size_t i = 0; i < std::size(settings); ++i) {
        EXPECT_EQ(allSettingsSections[i], settings[i].first) << "enumerated in order";
        EXPECT_EQ(nameOf(settings[i].first), settings[i].second);
        EXPECT_EQ(settingsSectionNamed(settings[i].second), settings[i].first);
    }
    // Only the first main section's place is pinned; the others are checked by the round trip
    // below.
    EXPECT_EQ(allMainSections[0], MainSection::accounts);
    for (MainSection section : allMainSections) {
        EXPECT_EQ(mainSectionNamed(nameOf(section)), section);
    }
    for (const QString& text :
         {QString(), QStringLiteral("безопасность"), QStringLiteral("security"),
          QStringLiteral("Аккаунт "), QStringLiteral("Accounts")}) {
        EXPECT_EQ(settingsSectionNamed(text), std::nullopt) << text.toStdString();
        EXPECT_EQ(mainSectionNamed(text), std::nullopt) << text.toStdString();
    }
}

}  // namespace
}  // namespace kestrova
