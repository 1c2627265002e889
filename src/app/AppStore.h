#pragma once

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <vector>

#include "app/AppServices.h"
#include "app/Sections.h"
#include "app/accounts/AccountList.h"
#include "app/accounts/CodeCopier.h"
#include "app/backup/BackupImportSummary.h"
#include "app/backup/BackupTransfer.h"
#include "app/cloud/CloudAccount.h"
#include "app/intake/AccountIntake.h"
#include "app/lock/LockController.h"
#include "app/sync/AuthorizedCaller.h"
#include "app/sync/CloudState.h"
#include "app/sync/SyncEngine.h"
#include "core/api/AccountProfile.h"
#include "core/api/AuthSession.h"
#include "core/backup/BackupDocument.h"
#include "core/catalog/SetupGuide.h"
#include "core/otp/OTPAccount.h"

namespace kestrova {

// The one object the views see: every piece of state they show, as properties with change
// signals, and every operation they call. It lives on the main thread; the application makes one
// per process. It is a thin facade: the account list, the code copier, the lock state, the cloud
// state, the sync engine and the cloud account are member objects with rules of their own, and
// the services it works through are injected.
//
// Operations never throw: an error ends in errorMessage (the last one wins). Those a screen
// awaits to decide whether to close answer a boolean instead.
class AppStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::vector<kestrova::OTPAccount> accounts READ accounts NOTIFY accountsChanged)
    Q_PROPERTY(std::optional<kestrova::AuthSession> session READ session NOTIFY sessionChanged)
    Q_PROPERTY(std::optional<kestrova::AccountProfile> accountProfile READ accountProfile NOTIFY
                   accountProfileChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY
                   errorMessageChanged)
    Q_PROPERTY(bool presentAdd READ presentAdd WRITE setPresentAdd NOTIFY presentAddChanged)
    Q_PROPERTY(bool presentLogin READ presentLogin WRITE setPresentLogin NOTIFY presentLoginChanged)
    Q_PROPERTY(bool clipboardClearEnabled READ clipboardClearEnabled WRITE setClipboardClearEnabled
                   NOTIFY clipboardClearEnabledChanged)
    Q_PROPERTY(std::optional<QDateTime> lastSyncAt READ lastSyncAt NOTIFY lastSyncAtChanged)
    Q_PROPERTY(bool isOffline READ isOffline NOTIFY isOfflineChanged)
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY isLockedChanged)
    Q_PROPERTY(bool pinEnabled READ pinEnabled NOTIFY pinEnabledChanged)
    Q_PROPERTY(bool biometricsEnabled READ biometricsEnabled NOTIFY biometricsEnabledChanged)
    Q_PROPERTY(bool privacyCovered READ privacyCovered NOTIFY privacyCoveredChanged)
    Q_PROPERTY(std::optional<bool> biometricsAvailable READ biometricsAvailable NOTIFY
                   biometricsAvailableChanged)
    Q_PROPERTY(QString biometricPrompt READ biometricPrompt NOTIFY biometricPromptChanged)
    Q_PROPERTY(bool presentSettings READ presentSettings WRITE setPresentSettings NOTIFY
                   presentSettingsChanged)
    Q_PROPERTY(kestrova::MainSection mainSection READ mainSection WRITE setMainSection NOTIFY
                   mainSectionChanged)
    Q_PROPERTY(kestrova::SettingsSection settingsSection READ settingsSection WRITE
                   setSettingsSection NOTIFY settingsSectionChanged)
    Q_PROPERTY(std::vector<kestrova::OTPAccount> visibleAccounts READ visibleAccounts NOTIFY
                   visibleAccountsChanged)
    Q_PROPERTY(bool hasReadVault READ hasReadVault NOTIFY hasReadVaultChanged)
    Q_PROPERTY(std::optional<QString> connectionProblem READ connectionProblem NOTIFY
                   connectionProblemChanged)
    Q_PROPERTY(bool isWaitingForServer READ isWaitingForServer NOTIFY isWaitingForServerChanged)
    Q_PROPERTY(bool needsEmailVerification READ needsEmailVerification NOTIFY
                   needsEmailVerificationChanged)
    Q_PROPERTY(std::optional<QString> sessionEndedReason READ sessionEndedReason NOTIFY
                   sessionEndedReasonChanged)

public:
    // Does no input or output: nothing is read before bootstrap().
    explicit AppStore(AppServices services, QObject* parent = nullptr);
    ~AppStore() override;

    // Every account of the vault, deleted-marked ones included, in stored order.
    const std::vector<OTPAccount>& accounts() const { return accounts_.accounts(); }
    // The live accounts matching `search`, in display order (AccountList::visible).
    std::vector<OTPAccount> visibleAccounts() const;
    const std::optional<AuthSession>& session() const { return cloud_->session(); }
    const std::optional<AccountProfile>& accountProfile() const { return cloud_->accountProfile(); }
    const QString& search() const { return search_; }
    bool isSyncing() const { return cloud_->isSyncing(); }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool presentAdd() const { return presentAdd_; }
    bool presentLogin() const { return presentLogin_; }
    bool clipboardClearEnabled() const { return clipboardClearEnabled_; }
    const std::optional<QDateTime>& lastSyncAt() const { return cloud_->lastSyncAt(); }
    bool isOffline() const { return cloud_->isOffline(); }
    // While offline, why the service could not be reached (a quiet state, not an alert).
    const std::optional<QString>& connectionProblem() const { return cloud_->connectionProblem(); }
    // A call is being tried again because the service did not answer in time.
    bool isWaitingForServer() const { return cloud_->isWaitingForServer(); }
    // The service keeps the vault closed until the signed-in address is confirmed with a code.
    bool needsEmailVerification() const { return cloud_->needsEmailVerification(); }
    // Why the last session ended without the user signing out, until the next sign-in.
    const std::optional<QString>& sessionEndedReason() const {
        return cloud_->sessionEndedReason();
    }
    // Live accounts whose change the service does not have yet (signed in only; else 0).
    int pendingUploadCount() const;
    bool isLocked() const { return lock_->isLocked(); }
    bool pinEnabled() const { return lock_->pinEnabled(); }
    bool biometricsEnabled() const { return lock_->biometricsEnabled(); }
    bool privacyCovered() const { return lock_->privacyCovered(); }
    // Whether this computer has a fingerprint reader the lock can use: none until
    // checkBiometricsAvailable() has answered.
    const std::optional<bool>& biometricsAvailable() const { return lock_->biometricsAvailable(); }
    // While a fingerprint check is open, the reason to show in its prompt; otherwise empty.
    const QString& biometricPrompt() const { return lock_->biometricPrompt(); }
    bool presentSettings() const { return presentSettings_; }
    MainSection mainSection() const { return mainSection_; }
    SettingsSection settingsSection() const { return settingsSection_; }
    // The clock the store runs on; the rows compute their codes at its time.
    const std::shared_ptr<Clock>& clock() const { return services_.clock; }
    // True once bootstrap() has ended, successfully or not.
    bool hasBootstrapped() const { return hasBootstrapped_; }
    // True once the start has taken the vault's accounts, or has failed before that. Until then
    // no accounts means "not read yet" (the keychain may still be asking to be unlocked), not an
    // empty vault.
    bool hasReadVault() const { return hasReadVault_; }

    void setSearch(const QString& search);
    // The alert's button dismisses the message with none.
    void setErrorMessage(const std::optional<QString>& message);
    void setPresentAdd(bool present);
    void setPresentLogin(bool present);
    void setClipboardClearEnabled(bool enabled);
    void setPresentSettings(bool present);
    void setMainSection(MainSection section);
    void setSettingsSection(SettingsSection section);

    // Start-up, in this order: decide the lock (a stored PIN locks before any account is in
    // memory); load the vault; load the session; synchronise when signed in. The network
    // monitor starts with the first session (loaded here or from a sign-in): only
    // synchronisation reads the network's state, and its backends cost a signed-out start time
    // and memory. A failure shows its error and ends the sequence; nothing is written. Runs once
    // per store: a later call (the window shown again) does nothing, so it cannot replace accounts
    // whose last write failed with the older vault.
    QCoro::Task<> bootstrap();
    // The window became active: drop the cover, or with the lock up start the fingerprint unlock
    // when it is on; once started and signed in, online and idle, refresh the profile and
    // synchronise in the background.
    void applicationBecameActive();
    // The window lost the focus to another program: cover the codes. Copying a code and pasting
    // it elsewhere must not cost the PIN again, so this never locks.
    void applicationBecameInactive();
    // The window was minimised or hidden: cover the codes; with a PIN, lock.
    void applicationBecameHidden();
    // The lock command: with a PIN, lock and cover; without one, nothing.
    void lockNow();

    // Account operations. Each change is written to the vault in call order, each write with the
    // list as it was at its call; when signed in a synchronisation follows (an order upload after
    // a move).
    QCoro::Task<> save(OTPAccount account);
    QCoro::Task<> remove(OTPAccount account);  // only the id is used
    // Positions in visibleAccounts(); `to` counts positions before the removal.
    QCoro::Task<> move(std::vector<int> from, int to);
    QCoro::Task<> importAccounts(std::vector<OTPAccount> items);
    // The live account, other than `account` itself, whose secret is the same key as
    // `account`'s: compared as the decoded bytes, so "jbsw y3dp" and "JBSWY3DP" are one key. None
    // when there is no such account or `account`'s secret does not decode.
    std::optional<OTPAccount> accountWithSameSecret(const OTPAccount& account) const;
    // Turns keys, links and pictures into accounts to add, and checks the names given to one.
    AccountIntake& intake() { return intake_; }
    // Copies `code`; while clipboardClearEnabled, takes it off the clipboard after 30 seconds
    // unless something else has been copied meanwhile.
    void copyCode(const QString& code);

    // How many codes a backup made now holds: every account without a deletion mark.
    int backupAccountCount() const;
    // The backup file (BackupTransfer: the key derivations and the files run away from the main
    // thread). The backup text of every account without a deletion mark under `password`, or
    // none when it could not be made (the error shown).
    QCoro::Task<std::optional<QString>> exportBackup(QString password);
    // Writes the backup text to `path`, the file the user chose; false when it failed.
    QCoro::Task<bool> saveBackup(BackupDocument document, QString path);
    // Reads and decodes the backup file at `path`, then adds its accounts (importAccounts) and
    // answers how many were added and how many were there already. None when the file could not
    // be read or decoded: then nothing is added.
    QCoro::Task<std::optional<BackupImportSummary>> importBackup(QString path, QString password);

    // Lock operations.
    QCoro::Task<bool> setPIN(QString pin);
    QCoro::Task<bool> disablePIN(QString currentPIN);
    QCoro::Task<> setBiometrics(bool enabled);
    // Asks whether a fingerprint reader can be used now (biometricsAvailable). Silent.
    QCoro::Task<> checkBiometricsAvailable();
    QCoro::Task<bool> unlock(QString pin);
    // Silent: a declined or failed fingerprint leaves the lock screen and no message.
    QCoro::Task<> unlockWithBiometrics();
    // The prompt's "Использовать PIN": the open fingerprint check ends as cancelled by the user.
    void cancelBiometricPrompt();

    // Synchronisation with the cloud account (SyncEngine). A run asked for while one is going is
    // dropped; each call announces itself with its signal, also when it does nothing.
    QCoro::Task<> sync();
    // Uploads the order alone, after a move.
    QCoro::Task<> syncOrder();
    // The conflict menu of a row: keep this computer's version (queued and synchronised) or take
    // the service's (written, nothing uploaded). Only the id is used.
    QCoro::Task<> keepLocalVersion(OTPAccount account);
    QCoro::Task<> acceptRemoteVersion(OTPAccount account);

    // The cloud account (CloudAccount). A failure shows its error; the operations a screen
    // awaits answer false or an empty list then.
    QCoro::Task<bool> authenticate(QString email, QString password, bool registerNew);
    QCoro::Task<bool> requestEmailLoginCode(QString email);
    QCoro::Task<bool> confirmEmailLoginCode(QString email, QString code);
    QCoro::Task<bool> confirmEmail(QString code);
    QCoro::Task<> resendVerification();
    QCoro::Task<bool> requestPasswordReset(QString email);
    // `currentPassword` is absent for an account that has no password yet.
    QCoro::Task<bool> changePassword(std::optional<QString> currentPassword, QString newPassword);
    QCoro::Task<bool> deleteAccount(QString password);
    // Refuses, with a message, while some code is not yet on the service; otherwise signs out
    // and empties this computer's vault.
    QCoro::Task<> logout();
    QCoro::Task<> refreshAccountProfile();
    QCoro::Task<std::vector<SetupGuide>> setupGuides();
    // A guide step's screenshot; a null image when it cannot be fetched or read. Silent: a
    // missing picture is no error for the user.
    QCoro::Task<QImage> guideScreenshot(QUrl url);

    // The main window's size and place as it last saved them (QWidget::saveGeometry), kept in
    // the preferences; empty when none was saved.
    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray& geometry);

signals:
    void accountsChanged();
    void sessionChanged();
    void accountProfileChanged();
    void searchChanged();
    void isSyncingChanged();
    void errorMessageChanged();
    void presentAddChanged();
    void presentLoginChanged();
    void clipboardClearEnabledChanged();
    void lastSyncAtChanged();
    void isOfflineChanged();
    void isLockedChanged();
    void pinEnabledChanged();
    void biometricsEnabledChanged();
    void privacyCoveredChanged();
    void biometricPromptChanged();
    void biometricsAvailableChanged();
    void presentSettingsChanged();
    void mainSectionChanged();
    void settingsSectionChanged();
    void visibleAccountsChanged();
    void hasReadVaultChanged();
    void connectionProblemChanged();
    void isWaitingForServerChanged();
    void needsEmailVerificationChanged();
    void sessionEndedReasonChanged();

    void syncRequested();
    void orderSyncRequested();
    void profileRefreshRequested();

private:
    // Writes the whole list as it is now; a failure ends in errorMessage, the change stays.
    QCoro::Task<> persist();
    // After a change of the list: persist, then synchronise when signed in.
    QCoro::Task<> persistAndSync(bool orderOnly);
    QCoro::Task<> refreshThenSync();
    // Runs `work`; true when it succeeded, false when its error went to errorMessage.
    QCoro::Task<bool> attempt(QCoro::Task<> work);
    void networkChanged(bool available);
    // Once per store, when there first is a session.
    void startNetworkMonitor();
    void announceAccountsChanged();
    void markVaultRead();
    void showError(const std::exception& error);
    void showErrorText(const QString& text);

    AppServices services_;
    AccountList accounts_;
    LockController* lock_;  // a child
    CodeCopier copier_;
    CloudState* cloud_;         // a child, as are the three below
    AuthorizedCaller* caller_;  // every authorised call to the service
    SyncEngine* engine_;
    CloudAccount* cloudAccount_;
    BackupTransfer backup_;
    AccountIntake intake_;

    QString search_;
    std::optional<QString> errorMessage_;
    bool presentAdd_ = false;
    bool presentLogin_ = false;
    bool clipboardClearEnabled_ = true;
    bool presentSettings_ = false;
    MainSection mainSection_ = MainSection::accounts;
    SettingsSection settingsSection_ = SettingsSection::security;
    bool bootstrapStarted_ = false;
    bool networkMonitorStarted_ = false;
    bool hasBootstrapped_ = false;
    bool hasReadVault_ = false;
};

}  // namespace kestrova
