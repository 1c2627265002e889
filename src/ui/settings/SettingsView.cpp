/*
 * Builds the settings view: a header with the title and a close button, a tab bar picker and a
 * stacked widget holding the three tab pages. The picker and the stack are bound to the store's
 * settingsSection both ways. A tab click writes the section to the store, and the store's
 * settingsSectionChanged moves both widgets through showSection, so the section chosen elsewhere
 * (for example by the account box) is what this view shows. The close button only emits
 * closeRequested, leaving the closing to the window around the view.
 */
#include "SettingsView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/AppStore.h"
#include "ui/cloud/AccountSettingsSection.h"
#include "ui/lock/PINDialog.h"
#include "ui/lock/PinSettingsSection.h"
#include "ui/settings/BackupSettingsSection.h"

namespace kestrova {
namespace {

QLabel* sectionTitle(const QString& text) {
    auto* title = new QLabel(text);
    title->setProperty("brandTitle", true);
    return title;
}

QLabel* note(const QString& text) {
    auto* label = new QLabel(text);
    label->setProperty("secondary", true);
    label->setWordWrap(true);
    return label;
}

}  // namespace

SettingsView::SettingsView(AppStore& store, QWidget* parent)
    : QWidget(parent), store_(store), picker_(new QTabBar), tabs_(new QStackedWidget) {
    setObjectName(QStringLiteral("settingsView"));

    auto* title = new QLabel(QStringLiteral("Настройки"));
    title->setProperty("screenTitle", true);
    auto* subtitle = new QLabel(QStringLiteral("Безопасность, аккаунт и резервные копии"));
    subtitle->setProperty("secondary", true);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("closeSettingsButton"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Закрыть"));
    close->setAccessibleName(QStringLiteral("Закрыть"));
    close->setAutoRaise(true);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    auto* header = new QHBoxLayout;
    header->addLayout(titles, 1);
    header->addWidget(close, 0, Qt::AlignTop);

    picker_->setObjectName(QStringLiteral("settingsPicker"));
    picker_->setExpanding(true);
    picker_->setDrawBase(false);
    // One tab per entry of allSettingsSections, in that order; the stack below must hold its pages
    // in the same order, because showSection gives the picker and the stack the same index.
    for (SettingsSection section : allSettingsSections) picker_->addTab(nameOf(section));
    tabs_->addWidget(buildSecurityTab());
    tabs_->addWidget(buildAccountTab());
    tabs_->addWidget(buildBackupTab());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(14);
    column->addLayout(header);
    column->addWidget(picker_);
    column->addWidget(tabs_, 1);

    connect(close, &QToolButton::clicked, this, &SettingsView::closeRequested);
    // An index outside the list, such as the -1 a tab bar reports with no current tab, is ignored
    // rather than used to read past allSettingsSections.
    connect(picker_, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < int(allSettingsSections.size())) {
            store_.setSettingsSection(allSettingsSections[std::size_t(index)]);
        }
    });
    // Any change of the section in the store, from this view or from elsewhere, moves the picker
    // and the page together.
    connect(&store_, &AppStore::settingsSectionChanged, this, &SettingsView::showSection);
    // Sets the initial tab from the store, so a view built after a section was chosen opens on it.
    showSection();
}

QWidget* SettingsView::currentTab() const {
    return tabs_->currentWidget();
}

QWidget* SettingsView::buildSecurityTab() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("securityTab"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // Kept in pinSettings_ for the pinSettings() accessor.
    pinSettings_ = new PinSettingsSection(store_);
    column->addWidget(pinSettings_);

    clipboard_ = new QCheckBox(QStringLiteral("Очищать скопированный код через 30 секунд"));
    clipboard_->setObjectName(QStringLiteral("clipboardSwitch"));
    auto* clipboardBlock = new QVBoxLayout;
    clipboardBlock->addWidget(sectionTitle(QStringLiteral("Буфер обмена")));
    clipboardBlock->addWidget(clipboard_);
    clipboardBlock->addWidget(
        note(QStringLiteral("Код удаляется, только если содержимое буфера не изменилось.")));
    column->addLayout(clipboardBlock);

    auto* storageBlock = new QVBoxLayout;
    storageBlock->addWidget(sectionTitle(QStringLiteral("Хранение")));
    storageBlock->addWidget(note(QStringLiteral(
        "Токены находятся в системном хранилище ключей, локальные коды зашифрованы AES-256-GCM.")));
    column->addLayout(storageBlock);
    column->addStretch(1);

    // The checkbox follows the store, and the store follows the checkbox. setChecked emits toggled
    // only when the state actually changes, so the write back to the store carries the value the
    // store already holds.
    const auto followClipboard = [this] { clipboard_->setChecked(store_.clipboardClearEnabled()); };
    connect(clipboard_, &QCheckBox::toggled, this,
            [this](bool on) { store_.setClipboardClearEnabled(on); });
    connect(&store_, &AppStore::clipboardClearEnabledChanged, this, followClipboard);
    // Sets the checkbox before the page is shown, so it never appears with the default unchecked
    // state by mistake.
    followClipboard();
    return page;
}

QWidget* SettingsView::buildAccountTab() {
    // The cloud account's block: its own title, the signed-in and signed-out forms.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("accountTab"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new AccountSettingsSection(store_));
    column->addStretch(1);
    return page;
}

QWidget* SettingsView::buildBackupTab() {
    // Kept in backupSettings_ so the backupSettings() accessor reaches the same section that sits
    // on the page.
    backupSettings_ = new BackupSettingsSection(store_);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("backupTab"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(backupSettings_);
    return page;
}

void SettingsView::showSection() {
    // The section's numeric value is used directly as the index into both the picker and the
    // stack.
    const int index = int(store_.settingsSection());
    picker_->setCurrentIndex(index);
    tabs_->setCurrentIndex(index);
}

}  // namespace kestrova
