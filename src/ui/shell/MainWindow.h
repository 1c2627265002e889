#pragma once

#include <QMainWindow>
#include <QPointer>

class QAction;

namespace kestrova {

class AppStore;
class ContentView;
class SettingsDialog;

// The one main window: ContentView over the store and the menu commands. It opens where and as
// large as it was when last closed.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(AppStore& store, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the window restored from a minimised state (maximised again if it was), on top and
    // active: another launch of the application handed over to this one.
    void bringForward();

    ContentView* content() const { return content_; }
    QAction* lockAction() const { return lock_; }
    // The settings window of the "Настройки…" command, while it is open.
    SettingsDialog* settingsWindow() const;
    // Opens the settings window, or brings the open one forward.
    void showSettingsWindow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();

    AppStore& store_;
    ContentView* content_;
    QAction* lock_ = nullptr;
    QPointer<SettingsDialog> settingsWindow_;
};

}  // namespace kestrova
