/*
 * Shows the account model through the AccountRow delegate and turns its button signals, the
 * context menu and keys into store calls or into editRequested and conflictRequested. A one-second
 * timer passes the clock's time to the model, so all codes and rings move together. Menus and the
 * delete alert are built on demand, delete themselves on close, and work on a copy of the account
 * taken when they were built. Dragging is on only while the store's search is empty, matching the
 * model's flags and moveRows.
 */
#include "AccountListView.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/AppStore.h"
#include "app/platform/Clock.h"
#include "ui/accounts/AccountListModel.h"
#include "ui/accounts/AccountRow.h"
#include "ui/accounts/AccountTitle.h"
#include "ui/accounts/CodeText.h"

namespace kestrova {

AccountListView::AccountListView(AppStore& store, QWidget* parent)
    : QListView(parent),
      store_(store),
      clock_(store.clock()),
      model_(new AccountListModel(store, this)),
      timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("accountList"));
    setAccessibleName(QStringLiteral("Все коды"));
    // The model is parented to the view and lives as long as it.
    setModel(model_);
    // Qt lays a reset model out on a later turn of the event loop, and a paint before that turn
    // draws the shown list without its rows: the first frame of a start, a search as it is typed.
    // Connected after setModel(), so this runs after the view's own reset.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { executeDelayedItemsLayout(); });
    // The delegate is parented to the view; its clicks arrive as signals and are connected below.
    auto* row = new AccountRow(this);
    setItemDelegate(row);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(ScrollPerPixel);
    setSelectionMode(SingleSelection);
    // Every row reports the same 76-pixel height, so the view can size all rows from one.
    setUniformItemSizes(true);
    setViewportMargins(0, 10, 0, 10);
    setContextMenuPolicy(Qt::CustomContextMenu);

    connect(row, &AccountRow::copyClicked, this,
            [this](const QModelIndex& index) { copy(index.row()); });
    connect(row, &AccountRow::conflictClicked, this, [this](const QModelIndex& index) {
        emit conflictRequested(model_->account(index.row()));
    });
    connect(row, &AccountRow::actionsClicked, this,
            [this](const QModelIndex& index, const QPoint& at) {
                actionsMenu(index.row())->popup(at);
            });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = indexAt(at);
        // A right-click on empty space opens nothing. The point is in viewport coordinates, so it
        // is mapped through the viewport for popup().
        if (index.isValid()) actionsMenu(index.row())->popup(viewport()->mapToGlobal(at));
    });
    connect(&store_, &AppStore::searchChanged, this, &AccountListView::updateDragMode);
    // Called once here so the drag state matches a search that is already set when the view is
    // built.
    updateDragMode();

    timer_->setObjectName(QStringLiteral("codeTimer"));
    timer_->setInterval(1000);
    // Millisecond accuracy keeps the ticks from drifting far from the clock's seconds, where codes
    // roll over.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &AccountListView::tick);
    timer_->start();
}

void AccountListView::tick() {
    model_->setNow(clock_->now());
}

void AccountListView::copy(int row) {
    // The copy takes the text the row shows at the model's now_, not a freshly computed code, so
    // the clipboard matches the screen.
    const QString shown = model_->data(model_->index(row), AccountListModel::CodeRole).toString();
    store_.copyCode(CodeText::forCopy(shown));
    // The feedback is keyed by id, so it stays on the account if the rows change before it ends.
    model_->markCopied(model_->account(row).id);
}

QMenu* AccountListView::actionsMenu(int row) {
    // Copied by value: the menu's actions keep this snapshot even if the model reloads while the
    // menu is open.
    const OTPAccount account = model_->account(row);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("accountActions"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The version choices appear only for an account in conflict.
    if (account.syncStatus == SyncStatus::conflict) {
        QAction* keep = menu->addAction(QStringLiteral("Оставить локальную версию"));
        keep->setObjectName(QStringLiteral("keepLocalAction"));
        connect(keep, &QAction::triggered, this,
                [this, account] { store_.keepLocalVersion(account); });
        QAction* accept = menu->addAction(QStringLiteral("Принять версию с сервера"));
        accept->setObjectName(QStringLiteral("acceptRemoteAction"));
        connect(accept, &QAction::triggered, this,
                [this, account] { store_.acceptRemoteVersion(account); });
        menu->addSeparator();
    }
    QAction* edit = menu->addAction(QStringLiteral("Редактировать"));
    edit->setObjectName(QStringLiteral("editAction"));
    connect(edit, &QAction::triggered, this, [this, account] { emit editRequested(account); });
    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("Удалить"));
    remove->setObjectName(QStringLiteral("deleteAction"));
    // Delete keeps only the id and finds the row again when triggered, because rows may move or
    // reset while the menu is open. If the account is gone, nothing happens.
    const QUuid id = account.id;
    connect(remove, &QAction::triggered, this, [this, id] {
        const int current = [&] {
            for (int r = 0; r < model_->rowCount(); ++r) {
                if (model_->account(r).id == id) return r;
            }
            return -1;
        }();
        if (current >= 0) confirmDelete(current);
    });
    return menu;
}

QMessageBox* AccountListView::confirmDelete(int row) {
    const OTPAccount account = model_->account(row);
    // Signed out, the code lives on this computer alone: no other device is affected.
    const QString where =
        store_.session() ? QStringLiteral(" будет удалён со всех синхронизированных устройств.")
                         : QStringLiteral(" будет удалён с этого компьютера.");
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Удалить код?"),
                                  QStringLiteral("Код ") + AccountTitle::of(account) + where,
                                  QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("deleteConfirmation"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm =
        alert->addButton(QStringLiteral("Удалить"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmDeleteButton"));
    QPushButton* cancel = alert->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelDeleteButton"));
    // Cancel is the default, so Return alone does not delete.
    alert->setDefaultButton(cancel);
    // The store removes the account as it was when the alert was built.
    connect(confirm, &QPushButton::clicked, this, [this, account] { store_.remove(account); });
    // open() returns at once; the alert is window-modal and deletes itself when closed.
    alert->open();
    return alert;
}

void AccountListView::keyPressEvent(QKeyEvent* event) {
    // The desktop's delete key on a row asks, like the menu's "Удалить".
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        currentIndex().isValid()) {
        // Delete and Backspace ask first, like the menu; they never delete directly.
        confirmDelete(currentIndex().row());
        return;
    }
    // The menu key or Shift+F10 opens the current row's actions where the row is.
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey && currentIndex().isValid()) {
        const QPoint where = visualRect(currentIndex()).center();
        // The menu opens at the centre of the current row, mapped from viewport to global
        // coordinates.
        actionsMenu(currentIndex().row())->popup(viewport()->mapToGlobal(where));
        return;
    }
    // Ctrl+C, Return or Enter on a row copies its code, like its copy button.
    const bool activates = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // QKeySequence::Copy matches the platform's copy shortcut.
    if ((event->matches(QKeySequence::Copy) || activates) && currentIndex().isValid()) {
        copy(currentIndex().row());
        return;
    }
    // Any other key, such as arrows or paging, keeps the list's usual behaviour.
    QListView::keyPressEvent(event);
}

void AccountListView::updateDragMode() {
    const bool canReorder = store_.search().isEmpty();
    setDragEnabled(canReorder);
    // The default drop action is set in both cases, so it is already Move when a search is
    // cleared.
    setDragDropMode(canReorder ? InternalMove : NoDragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

}  // namespace kestrova
