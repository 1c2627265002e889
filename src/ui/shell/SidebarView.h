#pragma once

#include <QWidget>

namespace kestrova {

class AppStore;
class SidebarItem;

// The window's left column: the sections, the settings shortcuts and the account box.
class SidebarView : public QWidget {
    Q_OBJECT

public:
    explicit SidebarView(AppStore& store, QWidget* parent = nullptr);

private:
    void showSection();

    AppStore& store_;
    SidebarItem* accounts_;
    SidebarItem* guides_;
};

}  // namespace kestrova
