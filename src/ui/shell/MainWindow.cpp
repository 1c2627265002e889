#include "MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>

#include "app/AppStore.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/shell/ContentView.h"

namespace kestrova {
namespace {

QAction* addCommand(QMenu* menu, const QString& name, const QString& title,
                    const QKeySequence& shortcut) {
    QAction* action = menu->addAction(title);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    return action;
}

}  // namespace

MainWindow::MainWindow(AppStore& store, QWidget* parent)
    : QMainWindow(parent), store_(store), content_(new ContentView(store)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Kestrova"));
    setMinimumSize(760, 520);
    // Qt's own restore keeps the window on a screen that is there now, at a size that fits it, so
    // a geometry saved on a larger or a detached monitor still opens usable.
    const QByteArray saved = store_.windowGeometry();
    if (saved.isEmpty() || !restoreGeometry(saved)) resize(980, 640);
    setCentralWidget(content_);
    buildMenus();
}

MainWindow::~MainWindow() {
    // The window is hidden only once this class's part of it is gone, and hiding it tells the
    // store, whose answer must not reach these commands then.
    disconnect(&store_, nullptr, this, nullptr);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    store_.setWindowGeometry(saveGeometry());
    QMainWindow::closeEvent(event);
}

void MainWindow::bringForward() {
    // showNormal() would also drop a maximised state the window is to come back to.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction* add = addCommand(file, QStringLiteral("addCommand"), QStringLiteral("Добавить TOTP…"),
                              QKeySequence(Qt::CTRL | Qt::Key_N));
    QAction* sync =
        addCommand(file, QStringLiteral("syncCommand"), QStringLiteral("Синхронизировать"),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    file->addSeparator();
    QAction* quit = addCommand(file, QStringLiteral("quitCommand"), QStringLiteral("Выйти"),
                               QKeySequence::Quit);

    QMenu* kestrova = menuBar()->addMenu(QStringLiteral("Kestrova"));
    kestrova->setObjectName(QStringLiteral("kestrovaMenu"));
    QAction* preferences =
        addCommand(kestrova, QStringLiteral("settingsCommand"), QStringLiteral("Настройки…"),
                   QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QAction* settings = addCommand(kestrova, QStringLiteral("accountSettingsCommand"),
                                   QStringLiteral("Настройки аккаунта…"),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Comma));
    kestrova->addSeparator();
    // Ctrl+Alt+L and Super+L lock the whole desktop on common Linux desktops, so the
    // application's own lock takes Ctrl+Shift+L.
    lock_ = addCommand(kestrova, QStringLiteral("lockCommand"),
                       QStringLiteral("Заблокировать Kestrova"),
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));

    connect(add, &QAction::triggered, this, [this] { store_.setPresentAdd(true); });
    connect(sync, &QAction::triggered, this, [this] { store_.sync(); });
    connect(quit, &QAction::triggered, this, &QWidget::close);
    connect(settings, &QAction::triggered, this, [this] {
        store_.setSettingsSection(SettingsSection::account);
        store_.setPresentSettings(true);
    });
    connect(preferences, &QAction::triggered, this, &MainWindow::showSettingsWindow);
    connect(lock_, &QAction::triggered, this, [this] { store_.lockNow(); });
    const auto followPIN = [this] { lock_->setEnabled(store_.pinEnabled()); };
    connect(&store_, &AppStore::pinEnabledChanged, this, followPIN);
    followPIN();
    // Behind the lock screen nothing opens a dialog that would show or change the codes.
    const auto followCover = [this, add, settings, preferences] {
        const bool open = !store_.isLocked() && !store_.privacyCovered();
        add->setEnabled(open);
        settings->setEnabled(open);
        preferences->setEnabled(open);
    };
    connect(&store_, &AppStore::isLockedChanged, this, followCover);
    connect(&store_, &AppStore::privacyCoveredChanged, this, followCover);
    followCover();
}

SettingsDialog* MainWindow::settingsWindow() const {
    return settingsWindow_;
}

void MainWindow::showSettingsWindow() {
    if (!settingsWindow_) {
        // A child of the main window, so the lock screen hides it with the dialogs.
        settingsWindow_ = new SettingsDialog(store_, SettingsDialog::Kind::window, this);
        settingsWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
}

}  // namespace kestrova
