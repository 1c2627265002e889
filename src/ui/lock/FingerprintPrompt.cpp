/*
 * A window-modal dialog that mirrors the store's biometric prompt text. follow runs once at
 * construction and again on each biometricPromptChanged. A non-empty text fills the label and
 * opens the dialog; an empty text accepts the dialog. Rejecting the dialog, through the PIN button
 * or Escape, first cancels the store's prompt and then closes.
 */
#include "FingerprintPrompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppStore.h"
#include "ui/theme/KestrovaMark.h"

namespace kestrova {

FingerprintPrompt::FingerprintPrompt(AppStore& store, QWidget* parent)
    : QDialog(parent), store_(store), reason_(new QLabel) {
    setObjectName(QStringLiteral("fingerprintPrompt"));
    setWindowTitle(QStringLiteral("Отпечаток пальца"));
    // Window modality blocks only the parent window, not the rest of the application.
    setWindowModality(Qt::WindowModal);
    reason_->setObjectName(QStringLiteral("fingerprintReason"));
    reason_->setWordWrap(true);
    reason_->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(QStringLiteral("Приложите палец к сканеру."));
    hint->setProperty("secondary", true);
    hint->setAlignment(Qt::AlignCenter);
    auto* usePIN = new QPushButton(QStringLiteral("Использовать PIN"));
    usePIN->setObjectName(QStringLiteral("usePINButton"));
    usePIN->setProperty("secondaryButton", true);
    // With autoDefault off, pressing Enter does not click this button, so Enter cannot cancel the
    // check.
    usePIN->setAutoDefault(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(12);
    column->addWidget(new KestrovaMark(48, this), 0, Qt::AlignHCenter);
    column->addWidget(reason_);
    column->addWidget(hint);
    column->addWidget(usePIN, 0, Qt::AlignHCenter);
    setFixedWidth(320);

    connect(usePIN, &QPushButton::clicked, this, &FingerprintPrompt::reject);
    connect(&store_, &AppStore::biometricPromptChanged, this, &FingerprintPrompt::follow);
    // This first call opens the dialog at once if a prompt is already pending.
    follow();
}

void FingerprintPrompt::follow() {
    const QString& reason = store_.biometricPrompt();
    if (reason.isEmpty()) {
        // The check ended by itself: close without cancelling anything.
        if (isVisible()) QDialog::accept();
        return;
    }
    reason_->setText(reason);
    if (!isVisible()) open();
}

void FingerprintPrompt::reject() {
    // The store is cancelled before closing; follow calls QDialog::accept directly, so a check
    // that ended by itself never reaches this method.
    store_.cancelBiometricPrompt();
    QDialog::reject();
}

}  // namespace kestrova
