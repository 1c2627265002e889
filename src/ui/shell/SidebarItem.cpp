#include "SidebarItem.h"

#include <QStyle>

namespace kestrova {

SidebarItem::SidebarItem(const QString& symbol, const QString& title, QWidget* parent)
    : QPushButton(symbol + QStringLiteral("   ") + title, parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProperty("sidebarItem", true);
}

void SidebarItem::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    // The style sheet keys on the property: re-polish so it is read again.
    style()->unpolish(this);
    style()->polish(this);
}

}  // namespace kestrova
