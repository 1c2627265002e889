/*
 * Shows the placeholder for the accounts area when no account row is visible. It picks between an
 * empty-vault message with an add button and a no-match message for the current search. The
 * constructor builds a centred column and connects the store's search and account signals to
 * refresh. Each refresh recomputes both texts and the button's visibility from the store, so the
 * view keeps no state beyond its widgets.
 */
#include "EmptyVaultView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/AppStore.h"
#include "ui/theme/KestrovaMark.h"

namespace kestrova {

EmptyVaultView::EmptyVaultView(AppStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      title_(new QLabel),
      hint_(new QLabel),
      add_(new QPushButton(QStringLiteral("Добавить первый код"))) {
    setObjectName(QStringLiteral("emptyVault"));
    title_->setObjectName(QStringLiteral("emptyTitle"));
    title_->setProperty("screenTitle", true);
    hint_->setObjectName(QStringLiteral("emptyHint"));
    hint_->setProperty("secondary", true);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setTextFormat(Qt::PlainText);  // the search is shown as typed, markup included
    // Across the whole width, so a long search wraps within the window rather than being cut.
    hint_->setWordWrap(true);
    add_->setObjectName(QStringLiteral("addFirstButton"));
    add_->setProperty("primaryButton", true);
    // The button does not open an editor itself; it sets the same store flag that the header's add
    // button and the menu command set.
    connect(add_, &QPushButton::clicked, this, [this] { store_.setPresentAdd(true); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 12, 40, 12);
    column->setSpacing(12);
    // A stretch of 1 above and 2 below puts the block about a third of the way down: of 300 spare
    // pixels, 100 go above it and 200 below.
    column->addStretch(1);
    column->addWidget(new KestrovaMark(56), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(title_, 0, Qt::AlignHCenter);
    column->addWidget(hint_);
    column->addSpacing(6);
    column->addWidget(add_, 0, Qt::AlignHCenter);
    column->addStretch(2);

    connect(&store_, &AppStore::searchChanged, this, &EmptyVaultView::refresh);
    connect(&store_, &AppStore::accountsChanged, this, &EmptyVaultView::refresh);
    // Called once here so the texts are right before either signal first fires.
    refresh();
}

void EmptyVaultView::refresh() {
    // Deleted-marked codes wait only for the service: they are not the user's any more.
    const std::vector<OTPAccount>& accounts = store_.accounts();
    const bool hasCodes = std::any_of(accounts.begin(), accounts.end(),
                                      [](const OTPAccount& account) { return !account.deletedAt; });
    // With no live codes this is false whatever the search says: one account with deletedAt set
    // and a search of "abc" still gets the empty-vault text and a visible button.
    const bool searched = hasCodes && !store_.search().isEmpty();
    if (searched) {
        title_->setText(QStringLiteral("Ничего не найдено"));
        hint_->setText(QStringLiteral("По запросу «%1» нет кодов.").arg(store_.search()));
    } else {
        title_->setText(QStringLiteral("Кодов пока нет"));
        hint_->setText(
            QStringLiteral("Добавьте секретный ключ или выберите изображение с QR-кодом."));
    }
    // The button appears only alongside the empty-vault text.
    add_->setVisible(!searched);
}

}  // namespace kestrova
