#pragma once

#include <QMainWindow>

class QAction;

namespace kestrova {

class AppStore;
class ContentView;

// The one main window: ContentView over the store and the menu commands.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(AppStore& store, QWidget* parent = nullptr);

    // Shows the window restored from a minimised state (maximised again if it was), on top and
    // active: another launch of the application handed over to this one.
    void bringForward();

    ContentView* content() const { return content_; }
    QAction* lockAction() const { return lock_; }

private:
    void buildMenus();

    AppStore& store_;
    ContentView* content_;
    QAction* lock_ = nullptr;
};

}  // namespace kestrova
