/*
 * Builds the header row: a search field kept in step with the store's search text, a sync button
 * that follows the store's sync, session and connection state, and an add button. The search text
 * flows both ways. User edits reach the store through textEdited, and the store's searchChanged
 * writes back into the field only when the texts differ. refreshSync recomputes the sync button's
 * text, enabled state, tooltip and offline style property whenever any of four store signals
 * fires.
 */
#include "HeaderView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

#include "app/AppStore.h"
#include "ui/theme/KestrovaTheme.h"

namespace kestrova {
namespace {

// Drawn rather than taken from the icon theme, which many desktops do not install.
QIcon magnifyingGlass() {
    // Drawn at 32 pixels; QIcon scales it down to the size the field asks for.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(KestrovaTheme::secondaryText, 3, Qt::SolidLine, Qt::RoundCap));
    // The ring spans 6 to 21 on each axis, and the handle starts at 19,19 on its lower-right edge,
    // so the two strokes join.
    painter.drawEllipse(QRectF(6, 6, 15, 15));
    painter.drawLine(QPointF(19, 19), QPointF(26, 26));
    return QIcon(pixmap);
}

}  // namespace

HeaderView::HeaderView(AppStore& store, QWidget* parent)
    : QWidget(parent), store_(store), search_(new QLineEdit(this)), sync_(new QPushButton(this)) {
    setObjectName(QStringLiteral("header"));
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setPlaceholderText(QStringLiteral("Поиск по кодам…"));
    search_->setClearButtonEnabled(true);
    search_->addAction(magnifyingGlass(), QLineEdit::LeadingPosition);
    // Seeds the field with any search already in the store, since searchChanged reports only later
    // changes.
    search_->setText(store_.search());
    search_->setAccessibleName(QStringLiteral("Поиск по кодам"));
    // Ctrl+F from anywhere in the window goes to the search; Escape in it empties it.
    auto* find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    // The action belongs to the header rather than the field, and WindowShortcut lets it fire
    // while any widget in this window has focus.
    find->setShortcutContext(Qt::WindowShortcut);
    addAction(find);
    connect(find, &QAction::triggered, this, [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });
    auto* clear = new QAction(search_);
    clear->setShortcut(Qt::Key_Escape);
    // WidgetShortcut limits Escape to when the field itself has focus, leaving Escape elsewhere in
    // the window untouched.
    clear->setShortcutContext(Qt::WidgetShortcut);
    search_->addAction(clear);
    connect(clear, &QAction::triggered, this, [this] {
        search_->clear();
        // clear() does not emit textEdited, so the store is told explicitly; without this line the
        // store would keep the old search.
        store_.setSearch(QString());
    });

    sync_->setObjectName(QStringLiteral("syncButton"));
    sync_->setToolTip(QStringLiteral("Синхронизировать"));
    sync_->setAccessibleName(QStringLiteral("Синхронизировать"));
    sync_->setProperty("secondaryButton", true);
    sync_->setFixedWidth(44);

    auto* add = new QPushButton(QStringLiteral("+  Добавить"), this);
    add->setObjectName(QStringLiteral("addButton"));
    add->setToolTip(QStringLiteral("Добавить TOTP…"));
    add->setProperty("primaryButton", true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 16, 22, 16);
    row->setSpacing(10);
    row->addWidget(search_, 1);
    row->addWidget(sync_);
    row->addWidget(add);

    // textEdited rather than textChanged: the setText in the searchChanged handler below does not
    // emit it, so the round trip stops there.
    connect(search_, &QLineEdit::textEdited, &store_, &AppStore::setSearch);
    connect(&store_, &AppStore::searchChanged, this, [this] {
        // The comparison leaves the cursor and selection alone when the store echoes back the text
        // the field already holds; setText would reset them.
        if (search_->text() != store_.search()) search_->setText(store_.search());
    });
    connect(sync_, &QPushButton::clicked, this, [this] { store_.sync(); });
    connect(add, &QPushButton::clicked, this, [this] { store_.setPresentAdd(true); });
    // Each of the four signals changes one input of refreshSync, and one slot recomputes
    // everything from the store.
    for (auto changed : {&AppStore::isSyncingChanged, &AppStore::sessionChanged,
                         &AppStore::isOfflineChanged, &AppStore::isWaitingForServerChanged}) {
        connect(&store_, changed, this, &HeaderView::refreshSync);
    }
    refreshSync();
}

void HeaderView::refreshSync() {
    // While a run is going the button shows that it is busy; signed out there is nothing to run.
    // Offline, it says so and stays ready to try again.
    sync_->setText(store_.isSyncing() ? QStringLiteral("…") : QStringLiteral("⟳"));
    sync_->setEnabled(!store_.isSyncing() && store_.session().has_value());
    QString tip = QStringLiteral("Синхронизировать");
    // Waiting-for-server wins when both flags are set. Signed out, the plain tip stays whatever
    // those flags say.
    if (store_.session() && store_.isWaitingForServer()) {
        tip = QStringLiteral("Сервер не отвечает, повторяем…");
    } else if (store_.session() && store_.isOffline()) {
        tip = QStringLiteral(
            "Нет подключения к серверу. Изменения будут отправлены, когда связь "
            "восстановится. Нажмите, чтобы попробовать снова.");
    }
    sync_->setToolTip(tip);
    const bool offline = store_.session() && store_.isOffline();
    // Comparing first skips the restyle when nothing changed. An unset property reads as false, so
    // the first call with offline false does nothing.
    if (sync_->property("offline").toBool() != offline) {
        sync_->setProperty("offline", offline);
        // A property the style sheet reads takes effect when the style looks again.
        sync_->style()->unpolish(sync_);
        sync_->style()->polish(sync_);
    }
}

}  // namespace kestrova
