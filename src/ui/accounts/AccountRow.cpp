/*
 * Paints an account row as a card and treats areas of that painting as buttons. layout() derives
 * every part's rectangle from the row rectangle alone, and paint, editorEvent and helpEvent all
 * call it, so what is drawn, what is clicked and where a tooltip shows always agree. Text and
 * flags come from the model's roles; the account itself is read through AccountListModel, so paint
 * draws nothing for any other model. Clicks become signals carrying the index, and the view
 * decides what they do.
 */
#include "AccountRow.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "ui/accounts/AccountListModel.h"
#include "ui/accounts/TimerRing.h"
#include "ui/brand/BrandLogo.h"
#include "ui/theme/KestrovaTheme.h"

namespace kestrova {
namespace {

// Every row reports this height, whatever its content.
constexpr int rowHeight = 76;
constexpr int margin = 16;

// Copy and actions are checked first. The shared mark area shows a tooltip only when its mark is
// drawn, and the conflict text wins over the waiting text. Anywhere else, an empty string lets the
// caller fall back to the default.
QString tooltipAt(const AccountRow::Layout& parts, const QPoint& point, bool conflict,
                  bool waiting) {
    if (parts.copy.contains(point)) return QStringLiteral("Копировать код");
    if (parts.actions.contains(point)) return QStringLiteral("Действия");
    if (conflict && parts.conflict.contains(point)) {
        return QStringLiteral("Разрешить конфликт синхронизации");
    }
    if (waiting && parts.conflict.contains(point)) {
        return QStringLiteral("Изменения ещё не отправлены на сервер");
    }
    return {};
}

}  // namespace

// Parts are placed from the right edge leftwards, with names taking what is left. For an 800-wide
// row at x 0: inner right 783, actions 755, conflict 721, copy 593, ring 551, code 381, avatar
// 12–59, and names from 69, 302 wide.
AccountRow::Layout AccountRow::layout(const QRect& row) {
    const QRect inner = row.adjusted(margin, 0, -margin, 0);
    const int middle = inner.center().y();
    Layout parts;
    // The logo's frame: the logo itself is drawn 4 pixels inside it, a 40-pixel tile.
    parts.avatar = QRect(inner.left() - 4, middle - 24, 48, 48);
    parts.actions = QRect(inner.right() - 28, middle - 14, 28, 28);
    parts.conflict = QRect(parts.actions.left() - 34, middle - 14, 28, 28);
    parts.copy = QRect(parts.conflict.left() - 128, middle - 16, 120, 32);
    parts.ring = QRect(parts.copy.left() - 42, middle - 17, 34, 34);
    parts.code = QRect(parts.ring.left() - 170, inner.top(), 160, inner.height());
    parts.names = QRect(parts.avatar.right() + 10, inner.top(),
                        parts.code.left() - parts.avatar.right() - 20, inner.height());
    return parts;
}

// The width follows the view; only the height is fixed.
QSize AccountRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), rowHeight};
}

void AccountRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    const auto* model = qobject_cast<const AccountListModel*>(index.model());
    if (!model) return;
    // The painter is shared with other rows, so its state is restored at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The 8 and 4 pixel inset leaves gaps between cards.
    const QRect card = option.rect.adjusted(8, 4, -8, -4);
    QColor fill = KestrovaTheme::surface;
    if (option.state & QStyle::State_MouseOver) fill = fill.lighter(115);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(card, 12, 12);

    // Laid out from option.rect, not from card, so the parts match editorEvent and helpEvent.
    const Layout parts = layout(option.rect);
    const OTPAccount& account = model->account(index.row());
    // Looked up by the issuer, or by the display name when there is none.
    const QString displayName = account.displayName();
    // The issuer, or the display name when there is none, is the lookup key; the display name is
    // passed as well.
    BrandLogo::paint(*painter, parts.avatar, account.issuer.value_or(displayName), displayName);
    paintNames(*painter, parts.names, index);

    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    codeFont.setPixelSize(28);
    codeFont.setWeight(QFont::DemiBold);
    painter->setFont(codeFont);
    painter->setPen(KestrovaTheme::text);
    painter->drawText(parts.code, Qt::AlignVCenter | Qt::AlignRight,
                      index.data(AccountListModel::CodeRole).toString());
    // The ring uses the model's now_, the same moment as the code beside it.
    TimerRing::paint(*painter, parts.ring, model->now(), account.periodSeconds);
    paintCopy(*painter, parts.copy, index.data(AccountListModel::CopiedRole).toBool());

    // Both marks share one rectangle; the conflict mark takes precedence.
    if (index.data(AccountListModel::ConflictRole).toBool()) {
        painter->setPen(QColor(0xFF, 0xC1, 0x4D));
        QFont mark = option.font;
        mark.setPixelSize(20);
        mark.setBold(true);
        painter->setFont(mark);
        painter->drawText(parts.conflict, Qt::AlignCenter, QStringLiteral("⚠"));
    } else if (index.data(AccountListModel::WaitingRole).toBool()) {
        // A quiet mark in the conflict's place: the change goes up with the next synchronisation.
        painter->setPen(KestrovaTheme::secondaryText);
        QFont mark = option.font;
        mark.setPixelSize(16);
        painter->setFont(mark);
        painter->drawText(parts.conflict, Qt::AlignCenter, QStringLiteral("↑"));
    }
    painter->setPen(KestrovaTheme::secondaryText);
    QFont dots = option.font;
    dots.setPixelSize(20);
    dots.setBold(true);
    painter->setFont(dots);
    painter->drawText(parts.actions, Qt::AlignCenter, QStringLiteral("⋯"));
    painter->restore();
}

void AccountRow::paintNames(QPainter& painter, const QRect& box, const QModelIndex& index) const {
    QFont title = painter.font();
    title.setPixelSize(16);
    title.setWeight(QFont::DemiBold);
    QFont caption = painter.font();
    caption.setPixelSize(13);
    caption.setWeight(QFont::Normal);
    // Two lines around the box's centre: the title ends just above it and the caption starts 2
    // pixels below.
    const QRect top(box.left(), box.center().y() - 21, box.width(), 22);
    const QRect bottom(box.left(), box.center().y() + 2, box.width(), 20);

    painter.setFont(title);
    painter.setPen(KestrovaTheme::text);
    const QString name = index.data(Qt::DisplayRole).toString();
    // Long names are cut with an ellipsis at the box width instead of running into the code.
    painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(title).elidedText(name, Qt::ElideRight, box.width()));
    painter.setFont(caption);
    painter.setPen(KestrovaTheme::secondaryText);
    const QString label = index.data(AccountListModel::LabelRole).toString();
    painter.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(caption).elidedText(label, Qt::ElideRight, box.width()));
}

void AccountRow::paintCopy(QPainter& painter, const QRect& box, bool copied) const {
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    if (copied) {
        painter.setPen(QColor(0x3D, 0xD6, 0x8C));
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("✓ Скопировано"));
        return;
    }
    QColor outline = KestrovaTheme::secondaryText;
    outline.setAlphaF(0.4f);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-pixel pen on pixel centres, so the outline stays sharp.
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.setPen(KestrovaTheme::text);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("Копировать"));
}

bool AccountRow::editorEvent(QEvent* event, QAbstractItemModel* model,
                             const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only releases are handled here; presses and moves keep the default handling, such as
    // selection.
    if (event->type() != QEvent::MouseButtonRelease) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Other buttons do nothing and the event is not consumed.
    if (mouse->button() != Qt::LeftButton) return false;
    const Layout parts = layout(option.rect);
    // In viewport coordinates, the same as option.rect, so it can be tested against layout().
    const QPoint point = mouse->position().toPoint();
    if (parts.copy.contains(point)) {
        emit copyClicked(index);
        return true;
    }
    if (parts.actions.contains(point)) {
        emit actionsClicked(index, mouse->globalPosition().toPoint());
        return true;
    }
    // The mark area is a button only for a conflict; the waiting mark is not clickable.
    if (parts.conflict.contains(point) && index.data(AccountListModel::ConflictRole).toBool()) {
        emit conflictClicked(index);
        return true;
    }
    // A release outside every button is left to the view, such as for selection.
    return false;
}

bool AccountRow::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                           const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QString tip = tooltipAt(layout(option.rect), event->pos(),
                                  index.data(AccountListModel::ConflictRole).toBool(),
                                  index.data(AccountListModel::WaitingRole).toBool());
    // Outside every part, the default tooltip handling applies.
    if (tip.isEmpty()) return QStyledItemDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

}  // namespace kestrova
