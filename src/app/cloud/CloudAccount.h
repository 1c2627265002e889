#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

#include "app/AppServices.h"
#include "app/accounts/AccountList.h"
#include "app/sync/AuthorizedCaller.h"
#include "app/sync/CloudState.h"
#include "app/sync/SyncEngine.h"
#include "core/api/AuthSession.h"
#include "core/catalog/SetupGuide.h"

namespace kestrova {

// The cloud account of the user: signing in with a password or an e-mail code, registering and
// confirming the address, resetting and changing the password, deleting the account, signing
// out, refreshing the profile, and the service's setup guides.
//
// Errors end in the cloud state's reported error; the operations a screen awaits answer false
// (or an empty list) then. E-mail addresses, passwords and codes go to the service exactly as
// typed.
//
// Signing out empties this computer's vault, so it first synchronises and refuses while any
// live account is not yet safely on the service. A password change signs in again at once with
// the new password, so the codes stay.
//
// A password sign-in of an address never confirmed ends with the cloud state's
// needsEmailVerification set and a fresh code sent: the window asks for it.
class CloudAccount : public QObject {
    Q_OBJECT

public:
    CloudAccount(AppServices services, AccountList* accounts, CloudState* cloud,
                 AuthorizedCaller* caller, SyncEngine* engine,
                 std::function<void()> accountsChanged, QObject* parent = nullptr);

    QCoro::Task<bool> authenticate(QString email, QString password, bool registerNew);
    QCoro::Task<bool> requestEmailLoginCode(QString email);
    QCoro::Task<bool> confirmEmailLoginCode(QString email, QString code);
    QCoro::Task<bool> confirmEmail(QString code);
    QCoro::Task<> resendVerification();
    QCoro::Task<bool> requestPasswordReset(QString email);
    QCoro::Task<bool> changePassword(std::optional<QString> currentPassword, QString newPassword);
    QCoro::Task<bool> deleteAccount(QString password);
    QCoro::Task<> logout();
    QCoro::Task<> refreshAccountProfile();
    QCoro::Task<std::vector<SetupGuide>> setupGuides();

    // What logout() shows when it stays signed in to keep codes the service does not have.
    static QString unsavedCodesMessage();
    // Why this computer is signed out after a password change whose new sign-in failed.
    static QString passwordChangedMessage();

private:
    // The end of every sign-in: the profile, the session with its e-mail, a fresh cursor.
    // `markUnsent` queues every account the service does not know as a create; `synchronise`
    // runs the first synchronisation.
    QCoro::Task<bool> signIn(QCoro::Task<AuthSession> signingIn, bool markUnsent, bool synchronise);
    // Runs `work`; true when it succeeded, false when its error was reported.
    QCoro::Task<bool> attempt(QCoro::Task<> work);
    // A live account whose current state the service does not hold.
    bool hasUnsavedAccounts() const;
    // Empties the vault here and writes it; failures are ignored.
    QCoro::Task<> emptyVault();
    // Signs this computer out without touching its codes, and says why when there is a reason
    // the user did not give.
    QCoro::Task<> endSessionHere(std::optional<QString> reason);
    // Ends the session on the service; a failure is left to the token's expiry.
    QCoro::Task<> revoke(AuthSession session);

    AppServices services_;
    AccountList* accounts_;
    CloudState* cloud_;
    AuthorizedCaller* caller_;
    SyncEngine* engine_;
    std::function<void()> accountsChanged_;
};

}  // namespace kestrova
