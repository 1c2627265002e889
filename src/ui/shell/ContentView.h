#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <optional>
#include <vector>

#include "core/otp/OTPAccount.h"

class QStackedWidget;

namespace kestrova {

class AccountEditor;
class AccountListView;
class ConflictResolutionView;
class AppStore;
class FingerprintPrompt;
class LockScreenView;
class SettingsDialog;
class GuidesView;
class LoginView;

// The main window's content: sidebar, header, the account list or the empty-vault placeholder,
// the lock screen over everything, and the one error alert. It drives the store's lifecycle:
// bootstrap when first shown, active and inactive with the application's focus, hidden when its
// window is minimised or hidden.
class ContentView : public QWidget {
    Q_OBJECT

public:
    explicit ContentView(AppStore& store, QWidget* parent = nullptr);

    AccountListView* accountList() const { return list_; }
    LockScreenView* lockScreen() const { return lockScreen_; }
    // Null until the guides section is first chosen.
    GuidesView* guides() const { return guides_; }
    FingerprintPrompt* fingerprintPrompt() const { return fingerprintPrompt_; }
    // The alert showing errorMessage, while one is up.
    QMessageBox* errorAlert() const { return alert_; }
    // The account editor dialog, while one is open.
    AccountEditor* accountEditor() const;
    // Opens the editor: empty for a new code, or on `account` to rename it. Does nothing while
    // an editor is already open.
    void openEditor(std::optional<OTPAccount> account);
    // The settings dialog, while it is open (presentSettings).
    SettingsDialog* settingsDialog() const;

    // The conflict dialog, while one is open.
    ConflictResolutionView* conflictDialog() const;
    // Opens the conflict dialog on `account`. Does nothing while one is already open.
    void openConflict(OTPAccount account);
    // The sign-in dialog, while it is open.
    LoginView* loginView() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildAccountsPage();
    void showSection();
    void showListOrEmpty();
    void showError();
    void presentAddChanged();
    void presentSettingsChanged();
    void presentLoginChanged();
    void applicationStateChanged(Qt::ApplicationState state);
    void windowVisibilityChanged(QWindow::Visibility visibility);
    void followCover();

    AppStore& store_;
    QWidget* sidebar_;
    QStackedWidget* main_;
    QStackedWidget* listOrEmpty_ = nullptr;
    AccountListView* list_ = nullptr;
    GuidesView* guides_ = nullptr;
    LockScreenView* lockScreen_;
    FingerprintPrompt* fingerprintPrompt_;
    QPointer<QMessageBox> alert_;
    std::vector<QPointer<QDialog>> hiddenDialogs_;  // while the lock screen is up
    QPointer<QWindow> watchedWindow_;               // whose minimising and hiding lock
    QPointer<AccountEditor> editor_;
    bool editorForAdd_ = false;
    QPointer<SettingsDialog> settings_;
    QPointer<ConflictResolutionView> conflict_;
    QPointer<LoginView> login_;
};

}  // namespace kestrova
