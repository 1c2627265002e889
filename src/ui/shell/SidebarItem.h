#pragma once

#include <QPushButton>

namespace kestrova {

// One full-width entry of the sidebar: a symbol and a title; the selected one is highlighted.
class SidebarItem : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected)

public:
    SidebarItem(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

private:
    bool selected_ = false;
};

}  // namespace kestrova
