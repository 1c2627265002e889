/*
 * Builds the sidebar column: a brand row, four items, a stretch and the account summary at the
 * bottom. Two items switch the store's main section and are the only ones that show selection.
 * showSection reads that selection back from the store on each mainSectionChanged. The other two
 * items open the settings dialog through the store at a chosen section. Clicks never set the
 * highlight directly, so it follows the store even when the section changes elsewhere.
 */
#include "SidebarView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/AppStore.h"
#include "ui/shell/AccountSummary.h"
#include "ui/shell/SidebarItem.h"
#include "ui/theme/KestrovaMark.h"

namespace kestrova {
namespace {

// Created without a parent; addWidget reparents it to the widget that owns the layout.
SidebarItem* addItem(QVBoxLayout* column, const QString& name, const QString& symbol,
                     const QString& title) {
    auto* item = new SidebarItem(symbol, title);
    item->setObjectName(name);
    column->addWidget(item);
    return item;
}

}  // namespace

SidebarView::SidebarView(AppStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(226);
    // Without this attribute a plain QWidget subclass does not paint a style-sheet background.
    setAttribute(Qt::WA_StyledBackground);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 18, 12, 14);
    column->setSpacing(4);

    auto* brand = new QHBoxLayout;
    brand->setSpacing(10);
    brand->addWidget(new KestrovaMark(28));
    auto* name = new QLabel(QStringLiteral("Kestrova"));
    name->setProperty("brandTitle", true);
    brand->addWidget(name, 1);
    column->addLayout(brand);
    column->addSpacing(18);

    accounts_ = addItem(column, QStringLiteral("accountsItem"), QStringLiteral("⌂"),
                        QStringLiteral("Все коды"));
    guides_ = addItem(column, QStringLiteral("guidesItem"), QStringLiteral("☰"),
                      QStringLiteral("Инструкции"));
    SidebarItem* settings = addItem(column, QStringLiteral("settingsItem"), QStringLiteral("⚙"),
                                    QStringLiteral("Настройки"));
    SidebarItem* backups = addItem(column, QStringLiteral("backupsItem"), QStringLiteral("☁"),
                                   QStringLiteral("Резервные копии"));
    // The stretch pushes the account summary to the bottom of the column.
    column->addStretch(1);
    column->addWidget(new AccountSummary(store_));

    connect(accounts_, &QPushButton::clicked, this,
            [this] { store_.setMainSection(MainSection::accounts); });
    connect(guides_, &QPushButton::clicked, this,
            [this] { store_.setMainSection(MainSection::guides); });
    connect(settings, &QPushButton::clicked, this, [this] {
        // The section is set before the presenting flag, so whatever reacts to presentSettings
        // finds the chosen section already in place.
        store_.setSettingsSection(SettingsSection::security);
        store_.setPresentSettings(true);
    });
    connect(backups, &QPushButton::clicked, this, [this] {
        store_.setSettingsSection(SettingsSection::backup);
        store_.setPresentSettings(true);
    });
    connect(&store_, &AppStore::mainSectionChanged, this, &SidebarView::showSection);
    // Sets the first highlight before any signal has fired.
    showSection();
}

void SidebarView::showSection() {
    accounts_->setSelected(store_.mainSection() == MainSection::accounts);
    guides_->setSelected(store_.mainSection() == MainSection::guides);
}

}  // namespace kestrova
