#include "AccountSummary.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "AppStore.h"

namespace kestrova {

AccountSummary::AccountSummary(AppStore& store, QWidget* parent)
    : QPushButton(parent), store_(store), title_(new QLabel(this)), caption_(new QLabel(this)) {
    setObjectName(QStringLiteral("accountSummary"));
    setProperty("accountBox", true);
    setCursor(Qt::PointingHandCursor);
    title_->setWordWrap(true);
    caption_->setObjectName(QStringLiteral("accountCaption"));
    caption_->setProperty("secondary", true);
    for (QLabel* label : {title_, caption_}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->addWidget(title_);
    column->addWidget(caption_);
    setMinimumHeight(64);

    connect(this, &QPushButton::clicked, this, &AccountSummary::open);
    for (auto changed :
         {&AppStore::sessionChanged, &AppStore::isOfflineChanged, &AppStore::lastSyncAtChanged}) {
        connect(&store_, changed, this, &AccountSummary::refresh);
    }
    refresh();
}

void AccountSummary::refresh() {
    if (!store_.session()) {
        title_->setText(QStringLiteral("Войдите, чтобы синхронизировать коды"));
        caption_->hide();
        return;
    }
    title_->setText(QStringLiteral("Аккаунт подключён"));
    caption_->show();
    if (store_.isOffline()) {
        caption_->setText(QStringLiteral("Нет подключения"));
    } else if (store_.lastSyncAt()) {
        const QString time =
            QLocale().toString(store_.lastSyncAt()->toLocalTime().time(), QLocale::ShortFormat);
        caption_->setText(QStringLiteral("Обновлено %1").arg(time));
    } else {
        caption_->setText(QStringLiteral("Синхронизация включена"));
    }
}

void AccountSummary::open() {
    if (store_.session()) {
        store_.setSettingsSection(SettingsSection::account);
        store_.setPresentSettings(true);
    } else {
        store_.setPresentLogin(true);
    }
}

}  // namespace kestrova
