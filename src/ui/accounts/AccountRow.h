#pragma once

#include <QStyledItemDelegate>

namespace kestrova {

// Paints one account of the list: the brand logo (or the letter), names, the code with its
// countdown ring, the copy button (or the "Скопировано" feedback), the conflict mark (or the
// mark of a change not yet sent) and the actions button. The row's buttons are areas of the
// painting; a click on one is reported as a signal.
class AccountRow : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Where each part of a row sits inside the row's rectangle.
    struct Layout {
        QRect avatar, names, code, ring, copy, conflict, actions;
    };
    static Layout layout(const QRect& row);

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void copyClicked(const QModelIndex& index);
    void conflictClicked(const QModelIndex& index);
    void actionsClicked(const QModelIndex& index, const QPoint& globalPosition);

private:
    void paintNames(QPainter& painter, const QRect& box, const QModelIndex& index) const;
    void paintCopy(QPainter& painter, const QRect& box, bool copied) const;
};

}  // namespace kestrova
