/*
 * Gives the interface one object to bind to and call. AppStore holds the account list, the search
 * text and the window's flags, and hands the lock to LockController, synchronisation to SyncEngine
 * and the cloud account to CloudAccount, all sharing one CloudState. The constructor re-emits
 * their signals as AppStore's own. bootstrap() must run first: it settles the lock, loads the
 * vault and the session, then syncs. Each change to the accounts edits the list in memory,
 * announces it, writes it through persist() and then syncs, either fully or only the order.
 */
#include "AppStore.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>

#include "app/ErrorText.h"

namespace kestrova {
namespace {

// The preferences key under which the window geometry is kept as opaque bytes.
constexpr const char* windowGeometryKey = "kestrova.window.geometry";

// Lets a started task run on by itself. The tasks handed here catch their own errors.
void runInBackground(QCoro::Task<> task) {
    // Only takes the task's handle; nothing awaits it here, so none of its errors can reach the
    // caller.
    Q_UNUSED(task);
}

// Drops any std::exception from `work`; checkBiometricsAvailable and unlockWithBiometrics go
// through it.
QCoro::Task<> quietly(QCoro::Task<> work) {
    try {
        co_await std::move(work);
    } catch (const std::exception&) {
        // A fingerprint that was declined or failed keeps the lock screen, without a message.
    }
}

// Turns a Task<bool> into a Task<> by dropping the value; an exception still passes through, since
// only the result is thrown away.
QCoro::Task<> ignoringResult(QCoro::Task<bool> work) {
    co_await std::move(work);
}

// Stores the value and emits `changed` (a pointer to one of AppStore's signals) only when it
// differs: setPresentAdd(true) called twice emits presentAddChanged once.
template <class T, class Signal>
void assign(AppStore* store, T& field, T value, Signal changed) {
    if (field == value) return;
    field = std::move(value);
    emit(store->*changed)();
}

}  // namespace

// The store may close while a call is in flight (the window closed during a write): after every
// await, a call whose store is gone ends without touching it. A task is named before it is
// awaited only where CONTRIBUTING.md's coroutine rule asks for it (a persist() started before
// the first suspension keeps the order of the writes).

AppStore::AppStore(AppServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      lock_(new LockController(services_.lockManager, services_.preferences, this)),
      copier_(services_.clipboard, services_.clock),
      cloud_(new CloudState(this)),
      caller_(
          new AuthorizedCaller(services_.api, services_.storage, services_.clock, cloud_, this)),
      engine_(new SyncEngine(
          services_, &accounts_, cloud_, caller_, [this] { return persist(); }, this)),
      cloudAccount_(new CloudAccount(
          services_, &accounts_, cloud_, caller_, engine_, [this] { announceAccountsChanged(); },
          this)) {
    // Forwarded so that bindings on AppStore's properties follow the lock controller's state.
    connect(lock_, &LockController::isLockedChanged, this, &AppStore::isLockedChanged);
    connect(lock_, &LockController::pinEnabledChanged, this, &AppStore::pinEnabledChanged);
    connect(lock_, &LockController::biometricsEnabledChanged, this,
            &AppStore::biometricsEnabledChanged);
    connect(lock_, &LockController::privacyCoveredChanged, this, &AppStore::privacyCoveredChanged);
    connect(lock_, &LockController::biometricPromptChanged, this,
            &AppStore::biometricPromptChanged);
    connect(lock_, &LockController::biometricsAvailableChanged, this,
            &AppStore::biometricsAvailableChanged);
    connect(cloud_, &CloudState::sessionChanged, this, &AppStore::sessionChanged);
    // A session that appears starts the network monitor; startNetworkMonitor's flag means a second
    // sign-in does not start it again.
    connect(cloud_, &CloudState::sessionChanged, this, [this] {
        if (session()) startNetworkMonitor();
    });
    connect(cloud_, &CloudState::accountProfileChanged, this, &AppStore::accountProfileChanged);
    connect(cloud_, &CloudState::lastSyncAtChanged, this, &AppStore::lastSyncAtChanged);
    connect(cloud_, &CloudState::isSyncingChanged, this, &AppStore::isSyncingChanged);
    connect(cloud_, &CloudState::isOfflineChanged, this, &AppStore::isOfflineChanged);
    connect(cloud_, &CloudState::connectionProblemChanged, this,
            &AppStore::connectionProblemChanged);
    connect(cloud_, &CloudState::isWaitingForServerChanged, this,
            &AppStore::isWaitingForServerChanged);
    connect(cloud_, &CloudState::needsEmailVerificationChanged, this,
            &AppStore::needsEmailVerificationChanged);
    connect(cloud_, &CloudState::sessionEndedReasonChanged, this,
            &AppStore::sessionEndedReasonChanged);
    connect(cloud_, &CloudState::errorReported, this, &AppStore::showErrorText);
    // Routed through announceAccountsChanged so that the filtered list is refreshed along with the
    // full one.
    connect(engine_, &SyncEngine::accountsChanged, this, &AppStore::announceAccountsChanged);
    connect(engine_, &SyncEngine::syncRequested, this, &AppStore::syncRequested);
    connect(engine_, &SyncEngine::orderSyncRequested, this, &AppStore::orderSyncRequested);
}

AppStore::~AppStore() = default;

// Filters by the current search text, using the system locale for the comparison.
std::vector<OTPAccount> AppStore::visibleAccounts() const {
    return accounts_.visible(search_, QLocale());
}

// Counts the live accounts whose sync status still awaits an upload, and is 0 when signed out.
// With two pending live accounts and one pending deletion, the count is 2.
int AppStore::pendingUploadCount() const {
    if (!session()) return 0;
    const auto& all = accounts();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [](const OTPAccount& account) {
        return !account.deletedAt && awaitsUpload(account.syncStatus);
    }));
}

// A new search changes the filtered list too, so both signals fire.
void AppStore::setSearch(const QString& search) {
    if (search_ == search) return;
    search_ = search;
    emit searchChanged();
    emit visibleAccountsChanged();
}

void AppStore::setErrorMessage(const std::optional<QString>& message) {
    assign(this, errorMessage_, message, &AppStore::errorMessageChanged);
}
void AppStore::setPresentAdd(bool present) {
    assign(this, presentAdd_, present, &AppStore::presentAddChanged);
}
void AppStore::setPresentLogin(bool present) {
    assign(this, presentLogin_, present, &AppStore::presentLoginChanged);
}
void AppStore::setClipboardClearEnabled(bool enabled) {
    assign(this, clipboardClearEnabled_, enabled, &AppStore::clipboardClearEnabledChanged);
}
void AppStore::setPresentSettings(bool present) {
    assign(this, presentSettings_, present, &AppStore::presentSettingsChanged);
}
void AppStore::setMainSection(MainSection section) {
    assign(this, mainSection_, section, &AppStore::mainSectionChanged);
}
void AppStore::setSettingsSection(SettingsSection section) {
    assign(this, settingsSection_, section, &AppStore::settingsSectionChanged);
}
void AppStore::showError(const std::exception& error) {
    showErrorText(errorText(error));
}

void AppStore::showErrorText(const QString& text) {
    // Set even when the text is the same, so an alert dismissed meanwhile shows again.
    errorMessage_ = text;
    emit errorMessageChanged();
}

void AppStore::announceAccountsChanged() {
    emit accountsChanged();
    emit visibleAccountsChanged();
}

// Emits only on the first call.
void AppStore::markVaultRead() {
    if (hasReadVault_) return;
    hasReadVault_ = true;
    emit hasReadVaultChanged();
}

// Lifecycle.

QCoro::Task<> AppStore::bootstrap() {
    // A second call returns at once, even while the first is still running.
    if (bootstrapStarted_) co_return;
    bootstrapStarted_ = true;

    // Each await below is followed by a check of this pointer, because the store may be destroyed
    // while the coroutine is suspended.
    const QPointer<AppStore> alive(this);
    // The vault is read and decrypted on its own thread while the lock is decided: both only
    // read. Started after the lock, it would wait for the turn of the event loop that follows,
    // which at a start is the window's first paint. Its accounts are taken only once the lock is
    // decided, and not at all when that fails (the task then ends on its own, unread).
    auto loading = services_.storage->loadAccounts();
    try {
        co_await lock_->load();
        if (!alive) co_return;
        std::vector<OTPAccount> loaded = co_await std::move(loading);
        if (!alive) co_return;
        accounts_.replace(std::move(loaded));
        announceAccountsChanged();
        markVaultRead();
        // The session is read only after the accounts are in place, so a sync never starts on an
        // empty list.
        std::optional<AuthSession> session = co_await services_.storage->loadSession();
        if (!alive) co_return;
        cloud_->setSession(std::move(session));
    } catch (const std::exception& error) {
        if (!alive) co_return;
        // A failure still marks the vault as read and counts as bootstrapped, so the interface
        // stops waiting; no sync follows.
        markVaultRead();
        showError(error);
        hasBootstrapped_ = true;
        co_return;
    }
    // hasBootstrapped_ is set only after this first sync, so applicationBecameActive cannot start
    // a second sync while this one runs.
    if (session()) {
        co_await sync();
        if (!alive) co_return;
    }
    hasBootstrapped_ = true;
}

void AppStore::applicationBecameActive() {
    // becameActive answers whether the lock wants a fingerprint prompt now.
    if (lock_->becameActive()) runInBackground(unlockWithBiometrics());
    // Also while locked: the vault keeps in step behind the lock screen.
    if (hasBootstrapped_ && session() && !isOffline() && !isSyncing()) {
        runInBackground(refreshThenSync());
    }
}

void AppStore::applicationBecameInactive() {
    lock_->becameInactive();
}

void AppStore::applicationBecameHidden() {
    lock_->becameHidden();
}

void AppStore::lockNow() {
    lock_->lockNow();
}

void AppStore::startNetworkMonitor() {
    // Starts the monitor once; later sessions reuse it.
    if (networkMonitorStarted_) return;
    networkMonitorStarted_ = true;
    // The monitor may call back after the store is gone, so the callback holds a guarded pointer
    // and not `this`.
    services_.networkMonitor->start([store = QPointer<AppStore>(this)](bool available) {
        if (store) store->networkChanged(available);
    });
}

void AppStore::networkChanged(bool available) {
    const bool wasOffline = isOffline();
    cloud_->setOffline(!available);
    // Syncs only on a change from offline to online while signed in, not on every report that the
    // network is available.
    if (wasOffline && available && session()) runInBackground(sync());
}

QCoro::Task<> AppStore::refreshThenSync() {
    // The profile is refreshed first; the sync does not start if the store closed in the meantime.
    const QPointer<AppStore> alive(this);
    co_await refreshAccountProfile();
    if (!alive) co_return;
    co_await sync();
}

// Accounts.

QCoro::Task<> AppStore::persist() {
    const QPointer<AppStore> alive(this);
    try {
        // Called before the first suspension, so the vault, which runs its calls one at a time in
        // the order they came, writes the lists in the order of the changes.
        auto write = services_.storage->saveAccounts(accounts_.accounts());
        co_await std::move(write);
    } catch (const std::exception& error) {
        if (alive) showError(error);
    }
}

QCoro::Task<> AppStore::persistAndSync(bool orderOnly) {
    const QPointer<AppStore> alive(this);
    // Always writes first, so what is synced matches what is on disk.
    co_await persist();
    // Read after the write: a sign-out meanwhile means no synchronisation.
    if (!alive || !session()) co_return;
    // Named: a class-typed ?: in an awaiting expression is destroyed twice by g++ 12.
    auto run = orderOnly ? syncOrder() : sync();
    co_await std::move(run);
}

QCoro::Task<> AppStore::save(OTPAccount account) {
    // This is not a coroutine: the list changes and is announced during the call itself, before
    // the caller awaits anything.
    accounts_.save(std::move(account), services_.clock->now(), session().has_value());
    announceAccountsChanged();
    return persistAndSync(false);
}

QCoro::Task<> AppStore::remove(OTPAccount account) {
    // An id the list does not remove leaves everything alone, with no write and no sync.
    if (!accounts_.remove(account.id, services_.clock->now())) co_return;
    announceAccountsChanged();
    co_await persistAndSync(false);
}

QCoro::Task<> AppStore::move(std::vector<int> from, int to) {
    // `from` and `to` are positions in the filtered list, which is why the search and the locale
    // are passed in. Only the order changed, so only the order is synced.
    if (!accounts_.move(std::move(from), to, search_, QLocale())) co_return;
    announceAccountsChanged();
    co_await persistAndSync(true);
}

QCoro::Task<> AppStore::importAccounts(std::vector<OTPAccount> items) {
    // The list is written and synced even when nothing was added.
    if (accounts_.importAccounts(items, session().has_value()) > 0) announceAccountsChanged();
    return persistAndSync(false);
}

std::optional<OTPAccount> AppStore::accountWithSameSecret(const OTPAccount& account) const {
    return accounts_.withSameSecret(account);
}

void AppStore::copyCode(const QString& code) {
    // Whether the copied code is cleared later is decided by the current setting.
    copier_.copy(code, clipboardClearEnabled_);
}

// Backup.

int AppStore::backupAccountCount() const {
    // Counts every account that is not deleted, whether or not it is signed in, the same way an
    // export would see the list.
    return static_cast<int>(std::count_if(accounts_.accounts().begin(), accounts_.accounts().end(),
                                          [](const OTPAccount& a) { return !a.deletedAt; }));
}

// Returns nullopt both on failure (after showing the error) and when the store closed during the
// export.
QCoro::Task<std::optional<QString>> AppStore::exportBackup(QString password) {
    const QPointer<AppStore> alive(this);
    try {
        auto work = backup_.exportText(accounts_.accounts(), std::move(password));
        QString text = co_await std::move(work);
        if (!alive) co_return std::nullopt;
        co_return std::optional<QString>(std::move(text));
    } catch (const std::exception& error) {
        if (alive) showError(error);
        co_return std::nullopt;
    }
}

QCoro::Task<bool> AppStore::saveBackup(BackupDocument document, QString path) {
    // `attempt` turns a failed write into false plus an error alert.
    return attempt(backup_.write(std::move(document), std::move(path)));
}

QCoro::Task<std::optional<BackupImportSummary>> AppStore::importBackup(QString path,
                                                                       QString password) {
    const QPointer<AppStore> alive(this);
    std::vector<OTPAccount> items;
    try {
        // The whole file is decoded before the list is touched: a failure adds nothing.
        auto work = backup_.readAccounts(std::move(path), std::move(password));
        items = co_await std::move(work);
    } catch (const std::exception& error) {
        if (alive) showError(error);
        co_return std::nullopt;
    }
    if (!alive) co_return std::nullopt;
    // importAccounts' steps, counted.
    BackupImportSummary summary;
    summary.added = accounts_.importAccounts(items, session().has_value());
    // Whatever was not added counts as already present: 5 items in the file with 3 added gives 2.
    summary.alreadyPresent = static_cast<int>(items.size()) - summary.added;
    if (summary.added > 0) announceAccountsChanged();
    // This runs even when nothing was added, so the summary is returned only after the write and
    // the sync finish.
    co_await persistAndSync(false);
    co_return summary;
}

// Lock.

QCoro::Task<bool> AppStore::attempt(QCoro::Task<> work) {
    // Returns true on success; on failure it shows the error (only if the store still exists) and
    // returns false, so callers never see an exception.
    const QPointer<AppStore> alive(this);
    try {
        co_await std::move(work);
        co_return true;
    } catch (const std::exception& error) {
        if (alive) showError(error);
        co_return false;
    }
}

QCoro::Task<bool> AppStore::setPIN(QString pin) {
    return attempt(lock_->setPIN(std::move(pin)));
}

QCoro::Task<bool> AppStore::disablePIN(QString currentPIN) {
    return attempt(lock_->disablePIN(std::move(currentPIN)));
}

QCoro::Task<> AppStore::setBiometrics(bool enabled) {
    return ignoringResult(attempt(lock_->setBiometrics(enabled)));
}

QCoro::Task<> AppStore::checkBiometricsAvailable() {
    return quietly(lock_->checkBiometricsAvailable());
}

QCoro::Task<bool> AppStore::unlock(QString pin) {
    return attempt(lock_->unlock(std::move(pin)));
}

QCoro::Task<> AppStore::unlockWithBiometrics() {
    return quietly(ignoringResult(lock_->unlockWithBiometrics()));
}

void AppStore::cancelBiometricPrompt() {
    lock_->cancelBiometricPrompt();
}

// Synchronisation and the cloud account.

QCoro::Task<> AppStore::sync() {
    return engine_->sync();
}

QCoro::Task<> AppStore::syncOrder() {
    return engine_->syncOrder();
}

QCoro::Task<> AppStore::keepLocalVersion(OTPAccount account) {
    // Only the id goes to the engine, which decides the conflict by that id.
    return engine_->keepLocalVersion(account.id);
}

QCoro::Task<> AppStore::acceptRemoteVersion(OTPAccount account) {
    return engine_->acceptRemoteVersion(account.id);
}

QCoro::Task<bool> AppStore::authenticate(QString email, QString password, bool registerNew) {
    return cloudAccount_->authenticate(std::move(email), std::move(password), registerNew);
}

QCoro::Task<bool> AppStore::requestEmailLoginCode(QString email) {
    return cloudAccount_->requestEmailLoginCode(std::move(email));
}

QCoro::Task<bool> AppStore::confirmEmailLoginCode(QString email, QString code) {
    return cloudAccount_->confirmEmailLoginCode(std::move(email), std::move(code));
}

QCoro::Task<bool> AppStore::confirmEmail(QString code) {
    return cloudAccount_->confirmEmail(std::move(code));
}

QCoro::Task<> AppStore::resendVerification() {
    return cloudAccount_->resendVerification();
}

QCoro::Task<bool> AppStore::requestPasswordReset(QString email) {
    return cloudAccount_->requestPasswordReset(std::move(email));
}

QCoro::Task<bool> AppStore::changePassword(std::optional<QString> currentPassword,
                                           QString newPassword) {
    return cloudAccount_->changePassword(std::move(currentPassword), std::move(newPassword));
}

QCoro::Task<bool> AppStore::deleteAccount(QString password) {
    return cloudAccount_->deleteAccount(std::move(password));
}

QCoro::Task<> AppStore::logout() {
    return cloudAccount_->logout();
}

QCoro::Task<> AppStore::refreshAccountProfile() {
    // The signal is emitted before the refresh starts, so listeners see it even if the refresh
    // fails.
    emit profileRefreshRequested();
    return cloudAccount_->refreshAccountProfile();
}

QCoro::Task<std::vector<SetupGuide>> AppStore::setupGuides() {
    return cloudAccount_->setupGuides();
}

QCoro::Task<QImage> AppStore::guideScreenshot(QUrl url) {
    // Any failure to fetch gives a null QImage, with no error alert; bytes that are not an image
    // also give a null image through fromData.
    QByteArray bytes;
    try {
        bytes = co_await services_.api->picture(std::move(url));
    } catch (const std::exception&) {
        co_return QImage();
    }
    co_return QImage::fromData(bytes);
}

// The window.

QByteArray AppStore::windowGeometry() const {
    // Opaque bytes; they are empty if nothing was stored, as far as Preferences passes that on.
    return services_.preferences->bytes(QLatin1String(windowGeometryKey));
}

void AppStore::setWindowGeometry(const QByteArray& geometry) {
    services_.preferences->setBytes(QLatin1String(windowGeometryKey), geometry);
}

}  // namespace kestrova
