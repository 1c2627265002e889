/*
 * Shows the cloud account's state as a clickable button holding two labels, rebuilt by refresh
 * whenever any of eight store signals fires. refresh chooses among states in a fixed order: signed
 * out after an ended session, signed out, signed in but awaiting email confirmation, and signed
 * in, whose caption comes from syncState. A click goes through open, which only sets store flags;
 * the dialogs themselves follow those flags elsewhere.
 */
#include "AccountSummary.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "app/AppStore.h"

namespace kestrova {

AccountSummary::AccountSummary(AppStore& store, QWidget* parent)
    : QPushButton(parent), store_(store), title_(new QLabel(this)), caption_(new QLabel(this)) {
    setObjectName(QStringLiteral("accountSummary"));
    setProperty("accountBox", true);
    setCursor(Qt::PointingHandCursor);
    title_->setWordWrap(true);
    caption_->setObjectName(QStringLiteral("accountCaption"));
    caption_->setProperty("secondary", true);
    caption_->setWordWrap(true);
    // Clicks on the text pass through to the button, so it emits clicked wherever it is pressed.
    for (QLabel* label : {title_, caption_}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->addWidget(title_);
    column->addWidget(caption_);
    setMinimumHeight(64);
    // A button is one line high by default; this one grows with its wrapped lines.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    connect(this, &QPushButton::clicked, this, &AccountSummary::open);
    for (auto changed :
         {&AppStore::sessionChanged, &AppStore::isOfflineChanged, &AppStore::lastSyncAtChanged,
          &AppStore::connectionProblemChanged, &AppStore::isWaitingForServerChanged,
          &AppStore::needsEmailVerificationChanged, &AppStore::sessionEndedReasonChanged,
          &AppStore::accountsChanged}) {
        connect(&store_, changed, this, &AccountSummary::refresh);
    }
    refresh();
}

// The hint comes from the layout of the two labels, never smaller than the minimum size, which is
// at least 64 pixels high.
QSize AccountSummary::sizeHint() const {
    return layout()->sizeHint().expandedTo(minimumSize());
}

QSize AccountSummary::minimumSizeHint() const {
    return layout()->minimumSize().expandedTo(minimumSize());
}

void AccountSummary::refresh() {
    // The tooltip and the caption's visibility are reset on every refresh, because only some
    // branches set them.
    setToolTip(QString());
    caption_->show();
    if (!store_.session()) {
        if (const auto& reason = store_.sessionEndedReason()) {
            title_->setText(QStringLiteral("Сеанс завершён"));
            caption_->setText(QStringLiteral("Войдите снова, чтобы синхронизировать коды"));
            // The ended session's reason appears only in the tooltip.
            setToolTip(*reason);
        } else {
            title_->setText(QStringLiteral("Войдите, чтобы синхронизировать коды"));
            caption_->hide();
        }
        return;
    }
    if (store_.needsEmailVerification()) {
        title_->setText(QStringLiteral("Подтвердите email"));
        caption_->setText(QStringLiteral("Коды начнут синхронизироваться после подтверждения"));
        return;
    }
    title_->setText(QStringLiteral("Аккаунт подключён"));
    caption_->setText(syncState());
}

QString AccountSummary::syncState() const {
    // Checked first, so a server that is not answering wins over the offline message.
    if (store_.isWaitingForServer()) return QStringLiteral("Сервер не отвечает, повторяем…");
    if (store_.isOffline()) {
        const QString problem =
            store_.connectionProblem().value_or(QStringLiteral("Нет подключения к серверу."));
        // With nothing waiting only the problem is shown; with, for example, 3 changes pending,
        // the sentence about sending them later is added.
        if (store_.pendingUploadCount() == 0) return problem;
        return problem + QLatin1Char(' ') +
               QStringLiteral("Изменения будут отправлены, когда связь восстановится.");
    }
    if (store_.lastSyncAt()) {
        const QString time =
            QLocale().toString(store_.lastSyncAt()->toLocalTime().time(), QLocale::ShortFormat);
        return QStringLiteral("Обновлено %1").arg(time);
    }
    return QStringLiteral("Синхронизация включена");
}

void AccountSummary::open() {
    // The same condition as refresh's signed-in branch: the account tab opens only when the box
    // shows a connected account.
    if (store_.session() && !store_.needsEmailVerification()) {
        store_.setSettingsSection(SettingsSection::account);
        store_.setPresentSettings(true);
    } else {
        store_.setPresentLogin(true);
    }
}

}  // namespace kestrova
