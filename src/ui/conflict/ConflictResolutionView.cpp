/*
 * Settles a sync conflict for one account in a modal dialog. It shows a local card built from the
 * account and, only when the account holds a remote snapshot, a remote card built by
 * remoteVersion. Keep and accept each start a store task and hand it to closeWhenResolved. "Later"
 * just rejects the dialog. A one-second timer feeds the store clock's time to the cards, and the
 * store's privacy-cover and lock signals mask them. account_ is a copy taken at construction and
 * is not refreshed.
 */
#include "ConflictResolutionView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/AppStore.h"
#include "app/platform/Clock.h"
#include "core/sync/SyncConflictResolver.h"
#include "ui/conflict/ConflictCard.h"

namespace kestrova {
namespace {

// The dialog closes only once the store is done, or not at all when it went meanwhile.
QCoro::Task<> closeWhenResolved(QPointer<ConflictResolutionView> view, QCoro::Task<> resolving) {
    co_await std::move(resolving);
    // The QPointer is null if the dialog was destroyed while the store worked, so accept is never
    // called on a dead object.
    if (view) view->accept();
}

QPushButton* button(const QString& text, const char* name, const char* style) {
    auto* result = new QPushButton(text);
    result->setObjectName(QLatin1String(name));
    // A null style adds no property, so the "later" button gets only its own stylesheet.
    if (style) result->setProperty(style, true);
    // No button becomes the default one, so Return in the dialog presses none of them.
    result->setAutoDefault(false);
    return result;
}

}  // namespace

ConflictResolutionView::ConflictResolutionView(AppStore& store, OTPAccount account, QWidget* parent)
    : QDialog(parent), store_(store), account_(std::move(account)), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("conflictResolution"));
    setWindowTitle(QStringLiteral("Конфликт синхронизации"));
    setModal(true);
    // Behind the lock screen: see ContentView::followCover.
    setProperty("dialog", QStringLiteral("kept"));
    setFixedWidth(560);
    setStyleSheet(QStringLiteral("QDialog#conflictResolution { background-color: #1E212A; }"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(18);

    auto* title = new QLabel(QStringLiteral("⚠ Конфликт синхронизации"));
    title->setObjectName(QStringLiteral("conflictTitle"));
    title->setStyleSheet(QStringLiteral("color: #FF9F0A; font-size: 22px; font-weight: 700;"));
    column->addWidget(title);

    auto* explanation = new QLabel(
        QStringLiteral("Запись была изменена одновременно на этом компьютере и другом устройстве. "
                       "Выберите версию, которую нужно сохранить."));
    explanation->setObjectName(QStringLiteral("conflictExplanation"));
    explanation->setProperty("secondary", true);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    // Read once, so both cards start from the same instant.
    const QDateTime now = store_.clock()->now();
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    localCard_ = new ConflictCard(QStringLiteral("На этом компьютере"), account_, now);
    localCard_->setObjectName(QStringLiteral("localCard"));
    // Equal stretch gives both cards the same width; AlignTop keeps cards of different heights
    // aligned at the top.
    cards->addWidget(localCard_, 1, Qt::AlignTop);
    // Without a snapshot remoteCard_ stays nullptr, which is why followCover and tick check it.
    if (account_.conflictRemote) {
        remoteCard_ =
            new ConflictCard(QStringLiteral("На другом устройстве"), remoteVersion(account_), now);
        remoteCard_->setObjectName(QStringLiteral("remoteCard"));
        cards->addWidget(remoteCard_, 1, Qt::AlignTop);
    }
    column->addLayout(cards);

    QPushButton* keep = button(QStringLiteral("Оставить версию с этого компьютера"),
                               "keepLocalButton", "primaryButton");
    QPushButton* accept = button(QStringLiteral("Принять версию с другого устройства"),
                                 "acceptRemoteButton", "secondaryButton");
    QPushButton* later = button(QStringLiteral("Решить позже"), "resolveLaterButton", nullptr);
    later->setFlat(true);
    later->setStyleSheet(QStringLiteral("color: #9AA0B0; border: none; padding: 8px;"));
    for (QPushButton* each : {keep, accept, later}) column->addWidget(each);
    connect(keep, &QPushButton::clicked, this, &ConflictResolutionView::keepLocal);
    connect(accept, &QPushButton::clicked, this, &ConflictResolutionView::acceptRemote);
    // Rejecting leaves the store untouched, so the conflict remains for later.
    connect(later, &QPushButton::clicked, this, &QDialog::reject);

    timer_->setObjectName(QStringLiteral("conflictCodeTimer"));
    timer_->setInterval(1000);
    // Fires once a second; PreciseTimer keeps the ticks close to whole seconds, so the countdown
    // does not drift.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &ConflictResolutionView::tick);
    timer_->start();
    // The dialog stays up under the privacy cover, so its codes hide themselves.
    connect(&store_, &AppStore::privacyCoveredChanged, this, &ConflictResolutionView::followCover);
    connect(&store_, &AppStore::isLockedChanged, this, &ConflictResolutionView::followCover);
    // The signals fire only on change, so this call masks the cards at once if the app is already
    // covered or locked.
    followCover();
}

void ConflictResolutionView::followCover() {
    // Either state alone is enough to mask both cards.
    const bool covered = store_.privacyCovered() || store_.isLocked();
    localCard_->setCovered(covered);
    if (remoteCard_) remoteCard_->setCovered(covered);
}

OTPAccount ConflictResolutionView::remoteVersion(const OTPAccount& account) {
    // The other device's version is what accepting it would make of the account; the sync
    // bookkeeping it also sets plays no part in the card.
    if (!account.conflictRemote) return account;
    // The local record's updatedAt is passed as the time argument, not the clock's current time.
    return SyncConflictResolver::acceptingRemote(*account.conflictRemote, account,
                                                 account.updatedAt);
}

void ConflictResolutionView::keepLocal() {
    // The task is not awaited here: control returns to the event loop, and the dialog closes when
    // the store finishes.
    closeWhenResolved(this, store_.keepLocalVersion(account_));
}

void ConflictResolutionView::acceptRemote() {
    // Without a snapshot the store changes nothing, and the dialog just closes.
    closeWhenResolved(this, store_.acceptRemoteVersion(account_));
}

void ConflictResolutionView::tick() {
    // One reading of the clock goes to both cards, so their rings stay in step.
    const QDateTime now = store_.clock()->now();
    localCard_->setNow(now);
    if (remoteCard_) remoteCard_->setNow(now);
}

}  // namespace kestrova
