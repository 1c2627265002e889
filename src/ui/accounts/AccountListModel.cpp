/*
 * Keeps a copy of the store's visible accounts and serves it to the view by role, computing codes
 * at the shared now_ that setNow moves. reload follows the store's visibleAccountsChanged: it
 * refreshes in place when the ids are unchanged and resets otherwise. Copy feedback lives in
 * copied_ as a generation per id; a coroutine clears it after a clock wait, but only if no newer
 * copy replaced it. moveRows hands drags to the store; accounts_ changes only in the constructor
 * and in reload.
 */
#include "AccountListModel.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

#include <chrono>

#include "app/AppStore.h"
#include "app/platform/Clock.h"
#include "ui/accounts/CodeText.h"

namespace kestrova {

// Ends a copy feedback after its wait; the model may be gone by then.
class CopiedFeedback {
public:
    // The QPointer turns null if the model is destroyed during the wait, so the clear is then
    // skipped.
    static QCoro::Task<> clearLater(QPointer<AccountListModel> model, QUuid id, int generation,
                                    QCoro::Task<> wait) {
        co_await std::move(wait);
        if (model) model->clearCopied(id, generation);
    }
};

AccountListModel::AccountListModel(AppStore& store, QObject* parent)
    : QAbstractListModel(parent), store_(store), clock_(store.clock()), now_(clock_->now()) {
    connect(&store_, &AppStore::visibleAccountsChanged, this, &AccountListModel::reload);
    // Whether a change waits to be sent depends on being signed in.
    connect(&store_, &AppStore::sessionChanged, this, [this] {
        // Only WaitingRole is refreshed. The empty check avoids index(-1).
        if (!accounts_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {WaitingRole});
    });
    accounts_ = store_.visibleAccounts();
}

int AccountListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(accounts_.size());
}

QVariant AccountListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const OTPAccount& row = account(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return row.displayName();
        case LabelRole:
            return row.label;
        case CodeRole:
            // Codes use now_, not the time of this call, so every row shown in one paint agrees.
            return CodeText::display(row, now_);
        case CopiedRole:
            return copied_.contains(row.id);
        case ConflictRole:
            return row.syncStatus == SyncStatus::conflict;
        case WaitingRole:
            // Signed out, no row is shown as waiting, whatever its sync status.
            return store_.session().has_value() && awaitsUpload(row.syncStatus);
        // The filter drops blank parts, so an empty label gives "Mail, 123 456" instead of "Mail,
        // , 123 456".
        case Qt::AccessibleTextRole:
            // What a screen reader says for the row: whose code it is, and the code.
            return QStringList{row.displayName(), row.label, CodeText::display(row, now_)}
                .filter(QRegularExpression(QStringLiteral("\\S")))
                .join(QStringLiteral(", "));
        default:
            return {};
    }
}

Qt::ItemFlags AccountListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    // Positions of a filtered list are not the vault's order: drags only without a search.
    if (!store_.search().isEmpty()) return flags;
    // Rows can be dragged. The root takes drops, which is where a move between rows lands.
    return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags | Qt::ItemIsDropEnabled;
}

Qt::DropActions AccountListModel::supportedDropActions() const {
    return Qt::MoveAction;
}

bool AccountListModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                const QModelIndex& destinationParent, int destinationChild) {
    if (sourceParent.isValid() || destinationParent.isValid() || count < 1) return false;
    // Checked again here because a move can arrive even when flags no longer allow it.
    if (!store_.search().isEmpty()) return false;
    std::vector<int> from;
    // Rows sourceRow to sourceRow+count-1; for example 3 and 2 give {3, 4}. accounts_ is left
    // alone and follows the store on reload.
    for (int row = sourceRow; row < sourceRow + count; ++row) from.push_back(row);
    store_.move(std::move(from), destinationChild);
    return true;
}

void AccountListModel::setNow(const QDateTime& now) {
    now_ = now;
    if (!accounts_.empty()) {
        emit dataChanged(index(0), index(rowCount() - 1), {CodeRole});
    }
}

void AccountListModel::markCopied(const QUuid& id) {
    // Copy A (generation 1), then A again (generation 2): when the first wait ends, 1 ≠ 2, so the
    // second copy keeps its full time.
    const int generation = ++copyGeneration_;
    copied_[id] = generation;
    // A row hidden by a search emits nothing, but the entry is still stored and later cleared.
    if (const int row = rowOf(id); row >= 0) emit dataChanged(index(row), index(row), {CopiedRole});
    auto wait = clock_->sleep(std::chrono::milliseconds(1400));
    // The task is not kept here; clearLater holds the wait, the id and the model pointer as its
    // own arguments.
    CopiedFeedback::clearLater(this, id, generation, std::move(wait));
}

void AccountListModel::clearCopied(const QUuid& id, int generation) {
    const auto found = copied_.find(id);
    // Nothing happens for an id with no feedback or for a stale generation.
    if (found == copied_.end() || found->second != generation) return;
    copied_.erase(found);
    if (const int row = rowOf(id); row >= 0) emit dataChanged(index(row), index(row), {CopiedRole});
}

int AccountListModel::rowOf(const QUuid& id) const {
    for (size_t i = 0; i < accounts_.size(); ++i) {
        if (accounts_[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

void AccountListModel::reload() {
    std::vector<OTPAccount> fresh = store_.visibleAccounts();
    // The four-iterator std::equal also compares lengths, so an added or removed row counts as
    // different.
    const bool sameRows =
        std::equal(fresh.begin(), fresh.end(), accounts_.begin(), accounts_.end(),
                   [](const OTPAccount& a, const OTPAccount& b) { return a.id == b.id; });
    if (sameRows) {
        // An edit in place keeps the selection and the scroll position.
        accounts_ = std::move(fresh);
        // All roles are refreshed, since any field of any account may have changed.
        if (!accounts_.empty()) emit dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    // Different ids or order: a full reset, which the view lays out again itself.
    beginResetModel();
    accounts_ = std::move(fresh);
    endResetModel();
}

}  // namespace kestrova
