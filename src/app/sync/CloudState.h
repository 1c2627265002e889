#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>

#include "core/api/AccountProfile.h"
#include "core/api/AuthSession.h"

namespace kestrova {

// The state of the cloud account that the store publishes and the sync engine, the authorised
// calls and the account flows share: who is signed in, the last profile, the last successful
// synchronisation, whether a run is going and whether the network was found missing. Each
// setter announces a change only when the value changed. Errors the cloud work catches are
// handed on through errorReported, so the store shows them as its own.
class CloudState : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<AuthSession>& session() const { return session_; }
    const std::optional<AccountProfile>& accountProfile() const { return accountProfile_; }
    const std::optional<QDateTime>& lastSyncAt() const { return lastSyncAt_; }
    bool isSyncing() const { return isSyncing_; }
    bool isOffline() const { return isOffline_; }
    // Why the service could not be reached, while offline: the transport error's text.
    const std::optional<QString>& connectionProblem() const { return connectionProblem_; }
    // A call is being tried again after the service did not answer in time.
    bool isWaitingForServer() const { return waitingCalls_ > 0; }
    // The service keeps the vault closed until the signed-in address is confirmed.
    bool needsEmailVerification() const { return needsEmailVerification_; }
    // Why the last session ended without the user signing out, until the next sign-in.
    const std::optional<QString>& sessionEndedReason() const { return sessionEndedReason_; }

    void setSession(std::optional<AuthSession> session);
    void setAccountProfile(std::optional<AccountProfile> profile);
    void setLastSyncAt(std::optional<QDateTime> at);
    void setSyncing(bool syncing);
    // Offline with the reason, or back online (the reason is dropped).
    void setOffline(bool offline, std::optional<QString> problem = std::nullopt);
    void setNeedsEmailVerification(bool needed);
    void setSessionEndedReason(std::optional<QString> reason);
    // A call starts or stops waiting for a service that did not answer in time; calls may wait
    // at once, and the state lasts while any of them does.
    void beginWaitingForServer();
    void endWaitingForServer();

    // Hands the error's text, or a message of the cloud work's own, to the store, which shows it.
    void reportError(const std::exception& error);
    void reportMessage(const QString& text);

signals:
    void sessionChanged();
    void accountProfileChanged();
    void lastSyncAtChanged();
    void isSyncingChanged();
    void isOfflineChanged();
    void connectionProblemChanged();
    void isWaitingForServerChanged();
    void needsEmailVerificationChanged();
    void sessionEndedReasonChanged();
    void errorReported(const QString& text);

private:
    std::optional<AuthSession> session_;
    std::optional<AccountProfile> accountProfile_;
    std::optional<QDateTime> lastSyncAt_;
    bool isSyncing_ = false;
    bool isOffline_ = false;
    std::optional<QString> connectionProblem_;
    int waitingCalls_ = 0;
    bool needsEmailVerification_ = false;
    std::optional<QString> sessionEndedReason_;
};

}  // namespace kestrova
