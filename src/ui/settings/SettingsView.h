#pragma once

#include <QWidget>

class QCheckBox;
class QStackedWidget;
class QTabBar;

namespace kestrova {

class AppStore;
class BackupSettingsSection;
class PinSettingsSection;

// The settings: a header with the close button, the picker over the three tabs (bound to the
// store's settingsSection) and the chosen tab — security (the application lock, the clipboard,
// the storage note), the cloud account and the backup. The dialog of the main window and the
// settings window each show one, on the same store.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsView(AppStore& store, QWidget* parent = nullptr);

    PinSettingsSection* pinSettings() const { return pinSettings_; }
    BackupSettingsSection* backupSettings() const { return backupSettings_; }
    // The page of the tab shown now.
    QWidget* currentTab() const;

signals:
    // The close button: the window showing this view decides how it closes.
    void closeRequested();

private:
    QWidget* buildSecurityTab();
    QWidget* buildAccountTab();
    QWidget* buildBackupTab();
    void showSection();

    AppStore& store_;
    QTabBar* picker_;
    QStackedWidget* tabs_;
    PinSettingsSection* pinSettings_ = nullptr;
    QCheckBox* clipboard_ = nullptr;
    BackupSettingsSection* backupSettings_ = nullptr;
};

}  // namespace kestrova
