#include "CloudAccount.h"

#include <QPointer>

#include <algorithm>

#include "core/api/APIErrors.h"

namespace kestrova {

// Every await may outlast the store: after each one, a call whose object is gone ends without
// touching it.

CloudAccount::CloudAccount(AppServices services, AccountList* accounts, CloudState* cloud,
                           AuthorizedCaller* caller, SyncEngine* engine,
                           std::function<void()> accountsChanged, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      accounts_(accounts),
      cloud_(cloud),
      caller_(caller),
      engine_(engine),
      accountsChanged_(std::move(accountsChanged)) {}

QString CloudAccount::unsavedCodesMessage() {
    return QStringLiteral(
        "Не удалось выйти: некоторые коды ещё не сохранены на сервере. Проверьте подключение и "
        "повторите попытку.");
}

QCoro::Task<bool> CloudAccount::attempt(QCoro::Task<> work) {
    const QPointer<CloudAccount> alive(this);
    try {
        co_await std::move(work);
        co_return true;
    } catch (const std::exception& error) {
        if (alive) cloud_->reportError(error);
        co_return false;
    }
}

QCoro::Task<bool> CloudAccount::signIn(QCoro::Task<AuthSession> signingIn, bool markUnsent,
                                       bool synchronise) {
    const QPointer<CloudAccount> alive(this);
    const std::shared_ptr<APIClient> api = services_.api;
    std::optional<AuthSession> session;
    std::optional<AccountProfile> profile;
    try {
        session = co_await std::move(signingIn);
        // The new token directly: this session is not the signed-in one yet.
        profile = co_await api->profile(session->accessToken);
    } catch (const std::exception& error) {
        if (alive) cloud_->reportError(error);
        co_return false;
    }
    if (!alive) co_return false;

    cloud_->setAccountProfile(profile);
    session->email = profile->email;
    cloud_->setSessionEndedReason(std::nullopt);
    cloud_->setNeedsEmailVerification(false);
    cloud_->setSession(session);
    services_.preferences->remove(SyncEngine::syncCursorKey(profile->email));
    const bool saved = co_await attempt(services_.storage->saveSession(*session));
    if (!alive || !saved) co_return false;

    if (markUnsent) {
        for (OTPAccount& account : accounts_->mutableAccounts()) {
            if (!account.remoteID) account.syncStatus = SyncStatus::pendingCreate;
        }
        accountsChanged_();
    }
    if (synchronise) {
        auto run = engine_->sync();
        co_await std::move(run);
        if (!alive) co_return false;
        // A password sign-in of an address never confirmed: the vault stays closed until it is,
        // so a fresh code goes out for the verification screen.
        if (cloud_->needsEmailVerification() && cloud_->session()) {
            const std::shared_ptr<APIClient> mailer = services_.api;
            co_await attempt(mailer->requestEmailVerification(*cloud_->session()->email));
        }
    }
    co_return true;
}

QCoro::Task<bool> CloudAccount::authenticate(QString email, QString password, bool registerNew) {
    const std::shared_ptr<APIClient> api = services_.api;
    auto signingIn =
        registerNew ? api->registerAccount(email, password) : api->login(email, password);
    // Registration synchronises once the address is confirmed.
    return signIn(std::move(signingIn), true, !registerNew);
}

QCoro::Task<bool> CloudAccount::confirmEmailLoginCode(QString email, QString code) {
    return signIn(services_.api->confirmEmailLoginCode(email, code), false, true);
}

QCoro::Task<bool> CloudAccount::requestEmailLoginCode(QString email) {
    return attempt(services_.api->requestEmailLoginCode(email));
}

QCoro::Task<bool> CloudAccount::requestPasswordReset(QString email) {
    return attempt(services_.api->requestPasswordReset(email));
}

QCoro::Task<bool> CloudAccount::confirmEmail(QString code) {
    const auto& session = cloud_->session();
    if (!session || !session->email) co_return false;
    const QPointer<CloudAccount> alive(this);
    const bool confirmed = co_await attempt(services_.api->confirmEmail(*session->email, code));
    if (!alive || !confirmed) co_return false;
    cloud_->setNeedsEmailVerification(false);
    auto run = engine_->sync();
    co_await std::move(run);
    co_return true;
}

QCoro::Task<> CloudAccount::resendVerification() {
    const auto& session = cloud_->session();
    if (!session || !session->email) co_return;
    co_await attempt(services_.api->requestEmailVerification(*session->email));
}

QCoro::Task<bool> CloudAccount::changePassword(std::optional<QString> currentPassword,
                                               QString newPassword) {
    if (!cloud_->session()) co_return false;
    const QPointer<CloudAccount> alive(this);
    // The change ends every session of the account, this one included: codes not yet on the
    // service go up first, while the session still works.
    co_await engine_->sync();
    if (!alive || !cloud_->session()) co_return false;

    const std::shared_ptr<APIClient> api = services_.api;
    auto change = caller_->call(
        *cloud_->session(), [currentPassword, newPassword](APIClient& client, QString token) {
            return client.changePassword(token, currentPassword, newPassword);
        });
    auto call = attempt(std::move(change));
    const bool changed = co_await std::move(call);
    if (!alive || !changed) co_return false;
    // The change ended this session too. Signing in again at once with the password just set
    // keeps the codes here and synchronises; only if that fails is this computer signed out,
    // its codes kept.
    const std::optional<QString> email =
        cloud_->session() ? cloud_->session()->email : std::optional<QString>();
    bool signedIn = false;
    if (email) {
        auto again = signIn(api->login(*email, newPassword), false, true);
        signedIn = co_await std::move(again);
        if (!alive) co_return true;
    }
    if (!signedIn) {
        auto out = endSessionHere(passwordChangedMessage());
        co_await std::move(out);
    }
    co_return true;
}

QString CloudAccount::passwordChangedMessage() {
    return QStringLiteral("Пароль изменён. Войдите с новым паролем, чтобы синхронизировать коды.");
}

QCoro::Task<> CloudAccount::revoke(AuthSession session) {
    const std::shared_ptr<APIClient> api = services_.api;
    try {
        co_await api->logout(session);
    } catch (const std::exception&) {
        // The refresh token then expires on the service by itself.
    }
}

QCoro::Task<> CloudAccount::endSessionHere(std::optional<QString> reason) {
    const QPointer<CloudAccount> alive(this);
    cloud_->setSession(std::nullopt);
    cloud_->setAccountProfile(std::nullopt);
    cloud_->setLastSyncAt(std::nullopt);
    cloud_->setNeedsEmailVerification(false);
    cloud_->setSessionEndedReason(reason);
    const std::shared_ptr<EncryptedAccountStore> storage = services_.storage;
    try {
        co_await storage->clearSession();
    } catch (const std::exception& error) {
        if (alive) cloud_->reportError(error);
    }
}

QCoro::Task<bool> CloudAccount::deleteAccount(QString password) {
    if (!cloud_->session()) co_return false;
    const QPointer<CloudAccount> alive(this);
    auto erase = caller_->call(*cloud_->session(), [password](APIClient& api, QString token) {
        return api.deleteAccount(token, password);
    });
    const bool deleted = co_await attempt(std::move(erase));
    if (!alive || !deleted) co_return false;

    cloud_->setSession(std::nullopt);
    accounts_->replace({});
    accountsChanged_();
    const std::shared_ptr<EncryptedAccountStore> storage = services_.storage;
    const bool cleared = co_await attempt(storage->clearSession());
    if (!alive || !cleared) co_return false;
    auto write = attempt(storage->saveAccounts({}));
    const bool written = co_await std::move(write);
    co_return alive&& written;
}

bool CloudAccount::hasUnsavedAccounts() const {
    const auto& accounts = accounts_->accounts();
    return std::any_of(accounts.begin(), accounts.end(), [](const OTPAccount& account) {
        // A held conflict is a local version the service does not have either.
        return !account.deletedAt &&
               (!account.remoteID || account.syncStatus != SyncStatus::synced);
    });
}

QCoro::Task<> CloudAccount::emptyVault() {
    accounts_->replace({});
    accountsChanged_();
    const std::shared_ptr<EncryptedAccountStore> storage = services_.storage;
    try {
        auto write = storage->saveAccounts({});
        co_await std::move(write);
    } catch (const std::exception&) {
        // Signing out goes on: the next sign-out or sign-in writes the vault again.
    }
}

QCoro::Task<> CloudAccount::logout() {
    const QPointer<CloudAccount> alive(this);
    const std::optional<AuthSession> started = cloud_->session();
    if (started) {
        auto run = engine_->sync();
        co_await std::move(run);
        if (!alive) co_return;
    }
    // An address never confirmed: the service never had this vault, so signing out leaves the
    // codes here, where they have always been.
    if (cloud_->needsEmailVerification()) {
        const std::optional<AuthSession> current = cloud_->session() ? cloud_->session() : started;
        auto out = endSessionHere(std::nullopt);
        co_await std::move(out);
        if (alive && current) co_await revoke(*current);
        co_return;
    }
    // Emptying the vault here would destroy these codes for good.
    if (hasUnsavedAccounts()) {
        cloud_->reportMessage(unsavedCodesMessage());
        co_return;
    }

    // The run may have renewed the tokens, or found them refused and signed out already.
    const std::optional<AuthSession> session = cloud_->session() ? cloud_->session() : started;
    cloud_->setSession(std::nullopt);
    cloud_->setAccountProfile(std::nullopt);
    cloud_->setLastSyncAt(std::nullopt);
    const std::shared_ptr<EncryptedAccountStore> storage = services_.storage;
    const std::shared_ptr<Preferences> preferences = services_.preferences;
    try {
        co_await storage->clearSession();
    } catch (const std::exception&) {
        // Ignored: signed out in memory all the same.
    }
    if (!alive) co_return;
    co_await emptyVault();
    if (!alive) co_return;
    if (session) {
        co_await revoke(*session);
        if (!alive) co_return;
    }
    // A synchronisation that ended while the revocation was in flight may have refilled it.
    co_await emptyVault();
    if (session) preferences->remove(SyncEngine::syncCursorKey(session->email));
}

QCoro::Task<> CloudAccount::refreshAccountProfile() {
    if (!cloud_->session()) co_return;
    const QPointer<CloudAccount> alive(this);
    try {
        const AccountProfile profile = co_await caller_->call(
            *cloud_->session(), [](APIClient& api, QString token) { return api.profile(token); });
        if (!alive) co_return;
        cloud_->setAccountProfile(profile);
        if (cloud_->session()) {
            AuthSession updated = *cloud_->session();
            updated.email = profile.email;
            cloud_->setSession(updated);
            co_await services_.storage->saveSession(updated);
        }
    } catch (const TransportError& error) {
        if (alive) engine_->reportFailure(error);
    } catch (const std::exception&) {
        // Any other failure keeps the last profile without a message.
    }
}

QCoro::Task<std::vector<SetupGuide>> CloudAccount::setupGuides() {
    const QPointer<CloudAccount> alive(this);
    try {
        co_return co_await services_.api->guides();
    } catch (const std::exception& error) {
        if (alive) cloud_->reportError(error);
    }
    co_return std::vector<SetupGuide>();
}

}  // namespace kestrova
