/*
 * Lists the found accounts by issuer and label in a modal dialog and hands back the picked one
 * once the dialog is accepted. The rows are added in the order of accounts_, so chosen() maps the
 * current row straight back to its account. Add or a double click accepts the dialog, and Cancel
 * rejects it.
 */
#include "ScreenCodeChooser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {
namespace {

// A missing or whitespace-only issuer leaves the label alone. Otherwise issuer " Bank " and label
// "me" give "Bank — me", with the issuer trimmed and the label kept as it is.
QString describe(const OTPAccount& account) {
    if (account.issuer && !account.issuer->trimmed().isEmpty()) {
        return account.issuer->trimmed() + QStringLiteral(" — ") + account.label;
    }
    return account.label;
}

}  // namespace

ScreenCodeChooser::ScreenCodeChooser(std::vector<OTPAccount> accounts, QWidget* parent)
    : QDialog(parent),
      accounts_(std::move(accounts)),
      list_(new QListWidget),
      add_(new QPushButton(QStringLiteral("Добавить"))) {
    setObjectName(QStringLiteral("screenCodeChooser"));
    setWindowTitle(QStringLiteral("Выберите код"));
    setModal(true);
    // Behind the lock screen: see ContentView::followCover.
    setProperty("dialog", QStringLiteral("transient"));
    auto* title = new QLabel(QStringLiteral("Выберите код"));
    title->setProperty("screenTitle", true);
    auto* hint = new QLabel(
        QStringLiteral("На экране несколько QR-кодов с TOTP. Выберите, какой из них добавить."));
    hint->setProperty("secondary", true);
    hint->setWordWrap(true);

    list_->setObjectName(QStringLiteral("screenCodeList"));
    for (const OTPAccount& account : accounts_) list_->addItem(describe(account));
    // Row 0 starts selected, so Add can be pressed at once without a click in the list.
    list_->setCurrentRow(0);

    add_->setObjectName(QStringLiteral("addChosenButton"));
    add_->setProperty("primaryButton", true);
    // Neither button is auto-default, so a button with focus does not become the dialog's default
    // for Enter.
    add_->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"));
    cancel->setObjectName(QStringLiteral("cancelChoiceButton"));
    cancel->setProperty("secondaryButton", true);
    cancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(add_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(12);
    column->addWidget(title);
    column->addWidget(hint);
    column->addWidget(list_);
    column->addLayout(buttons);
    setFixedWidth(460);

    // Add is disabled whenever no row is selected (row -1).
    connect(list_, &QListWidget::currentRowChanged, this,
            [this](int row) { add_->setEnabled(row >= 0); });
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(add_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<OTPAccount> ScreenCodeChooser::chosen() const {
    const int row = list_->currentRow();
    // Nothing is returned before the dialog is accepted, after Cancel or closing, or when the
    // current row is outside the accounts.
    if (result() != Accepted || row < 0 || row >= int(accounts_.size())) return std::nullopt;
    return accounts_[std::size_t(row)];
}

}  // namespace kestrova
