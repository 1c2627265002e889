/*
 * A settings block whose visible controls follow the store's PIN and fingerprint state. refresh
 * runs at construction and on each pinEnabledChanged, biometricsEnabledChanged and
 * biometricsAvailableChanged. Without a PIN it shows only the set-up button and its note; with a
 * PIN it shows the fingerprint switch and the change and disable buttons. The set-up and change
 * buttons open PINDialog in set mode, and the disable button opens it in disable mode. The
 * fingerprint switch passes each request to the store and then shows only what the store reports.
 */
#include "PinSettingsSection.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppStore.h"
#include "ui/lock/PINDialog.h"

namespace kestrova {

PinSettingsSection::PinSettingsSection(AppStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      setUp_(new QPushButton(QStringLiteral("Настроить PIN…"))),
      note_(new QLabel(
          QStringLiteral("После настройки Kestrova будет блокироваться при сворачивании."))),
      biometrics_(new QCheckBox(QStringLiteral("Разблокировка по отпечатку пальца"))),
      biometricsMissing_(
          new QLabel(QStringLiteral("Вход по отпечатку пальца недоступен на этом компьютере."))),
      change_(new QPushButton(QStringLiteral("Изменить PIN…"))),
      disable_(new QPushButton(QStringLiteral("Отключить PIN…"))) {
    setObjectName(QStringLiteral("pinSettings"));
    setUp_->setObjectName(QStringLiteral("setUpPINButton"));
    biometrics_->setObjectName(QStringLiteral("biometricsSwitch"));
    change_->setObjectName(QStringLiteral("changePINButton"));
    disable_->setObjectName(QStringLiteral("disablePINButton"));
    note_->setProperty("secondary", true);
    note_->setWordWrap(true);
    biometricsMissing_->setObjectName(QStringLiteral("biometricsMissing"));
    biometricsMissing_->setProperty("secondary", true);
    biometricsMissing_->setWordWrap(true);
    for (QPushButton* button : {setUp_, change_, disable_}) {
        button->setProperty("secondaryButton", true);
    }

    auto* title = new QLabel(QStringLiteral("Блокировка приложения"));
    title->setProperty("brandTitle", true);
    auto* column = new QVBoxLayout(this);
    column->addWidget(title);
    for (QWidget* part :
         {static_cast<QWidget*>(setUp_), static_cast<QWidget*>(note_),
          static_cast<QWidget*>(biometrics_), static_cast<QWidget*>(biometricsMissing_),
          static_cast<QWidget*>(change_), static_cast<QWidget*>(disable_)}) {
        // The notes span the width, so they wrap within it instead of being cut.
        const bool note = part == note_ || part == biometricsMissing_;
        // The notes use the default alignment, so they fill the column's width; the buttons and
        // the switch are aligned left at their natural width.
        column->addWidget(part, 0, note ? Qt::Alignment() : Qt::AlignLeft);
    }

    connect(setUp_, &QPushButton::clicked, this, [this] { openPINDialog(false); });
    // Changing the PIN uses the same set mode as setting one up: the new PIN is typed twice.
    connect(change_, &QPushButton::clicked, this, [this] { openPINDialog(false); });
    connect(disable_, &QPushButton::clicked, this, [this] { openPINDialog(true); });
    // The switch shows what the store decided, so a declined fingerprint leaves it off.
    connect(biometrics_, &QCheckBox::clicked, this, [this](bool on) {
        // The switch is reset to the store's state before the request is made. If the store turns
        // the fingerprint on, biometricsEnabledChanged runs refresh, which checks the switch.
        // setChecked does not emit clicked, so this cannot loop.
        biometrics_->setChecked(store_.biometricsEnabled());
        store_.setBiometrics(on);
    });
    connect(&store_, &AppStore::pinEnabledChanged, this, &PinSettingsSection::refresh);
    connect(&store_, &AppStore::biometricsEnabledChanged, this, &PinSettingsSection::refresh);
    connect(&store_, &AppStore::biometricsAvailableChanged, this, &PinSettingsSection::refresh);
    refresh();
    // Asked each time the settings open: a reader may have been plugged in or a finger enrolled.
    store_.checkBiometricsAvailable();
}

void PinSettingsSection::refresh() {
    const bool withPIN = store_.pinEnabled();
    setUp_->setVisible(!withPIN);
    note_->setVisible(!withPIN);
    biometrics_->setVisible(withPIN);
    // Until the answer comes the switch waits, off; without a reader it stays off with the
    // reason. A fingerprint already on can always be switched off.
    const std::optional<bool>& available = store_.biometricsAvailable();
    // The reason is shown only when the answer is known and negative; no answer yet (nullopt) does
    // not count as missing.
    const bool missing = available.has_value() && !*available;
    // For example, no answer and fingerprint off gives a disabled switch, and availability true
    // enables it. A fingerprint already on keeps the switch enabled even when no reader is
    // available, so it can still be turned off.
    biometrics_->setEnabled(store_.biometricsEnabled() || available.value_or(false));
    biometricsMissing_->setVisible(withPIN && missing);
    change_->setVisible(withPIN);
    disable_->setVisible(withPIN);
    // The checked state is set last, so it always matches the store after any of the three
    // signals.
    biometrics_->setChecked(store_.biometricsEnabled());
}

void PinSettingsSection::openPINDialog(bool disabling) {
    // Each click creates a new dialog; WA_DeleteOnClose deletes it when it closes, and the guarded
    // dialog_ then reads null.
    dialog_ =
        new PINDialog(store_, disabling ? PINDialog::Mode::disable : PINDialog::Mode::set, this);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->open();
}

}  // namespace kestrova
