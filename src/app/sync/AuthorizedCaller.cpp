/*
 * Renews a session's tokens once per refresh token, however many calls ask at the same time.
 * renewedSession() first follows finished renewals, then joins a refresh in flight by waiting on
 * refreshEnded, and otherwise starts one. refresh() calls the API with retries, and on a 401 signs
 * out if still signed in with those tokens. Renewals are kept by spent token, so a late caller
 * holding an old token gets the newest pair.
 */
#include "AuthorizedCaller.h"

#include <QCoro/QCoroSignal>

namespace kestrova {
namespace {

// The flight's tokens, as a constant: QCoro 0.8 moves from a non-constant lvalue given to
// co_return, which would empty them for the other calls waiting on the same refresh.
const AuthSession& shared(const AuthSession& session) {
    return session;
}

}  // namespace

AuthorizedCaller::AuthorizedCaller(std::shared_ptr<APIClient> api,
                                   std::shared_ptr<EncryptedAccountStore> storage,
                                   std::shared_ptr<Clock> clock, CloudState* cloud, QObject* parent)
    : QObject(parent),
      api_(std::move(api)),
      storage_(std::move(storage)),
      clock_(std::move(clock)),
      cloud_(cloud) {}

// Only a transport timeout counts; any other error type, or another TransportError code, gives
// false.
bool AuthorizedCaller::isTimeout(const std::exception& error) {
    const auto* transport = dynamic_cast<const TransportError*>(&error);
    return transport && transport->code() == TransportError::Code::timedOut;
}

QString AuthorizedCaller::sessionEndedMessage() {
    return QStringLiteral(
        "Сеанс завершён на сервере: например, пароль аккаунта изменили на другом устройстве. "
        "Коды на этом компьютере сохранены. Войдите снова, чтобы синхронизировать их.");
}

bool AuthorizedCaller::isSignedInAs(const AuthSession& session) const {
    const auto& current = cloud_->session();
    // Only refresh tokens are compared, so a renewal that ends after a sign-out or a new sign-in
    // leaves the newer session alone.
    return current && current->refreshToken == session.refreshToken;
}

std::optional<AuthSession> AuthorizedCaller::latestRenewal(QString refreshToken) const {
    std::optional<AuthSession> latest;
    // Each renewal spends a token and gives a new one, so the chain ends; the bound only guards
    // against a service that hands a spent token out again.
    for (std::size_t step = 0; step <= renewals_.size(); ++step) {
        const auto found = renewals_.find(refreshToken);
        if (found == renewals_.end()) break;
        latest = found->second;
        refreshToken = found->second.refreshToken;
    }
    return latest;
}

QCoro::Task<AuthSession> AuthorizedCaller::renewedSession(AuthSession used) {
    // The caller may be destroyed while the coroutine is suspended; alive is then null and members
    // are no longer touched.
    const QPointer<AuthorizedCaller> alive(this);
    if (auto latest = latestRenewal(used.refreshToken)) co_return *latest;

    const auto flying = flights_.find(used.refreshToken);
    if (flying != flights_.end()) {
        const std::shared_ptr<Flight> flight = flying->second;
        // refreshEnded fires when any flight ends, so a waiter checks its own flight's done flag
        // again after each signal.
        while (!flight->done) {
            co_await qCoro(this, &AuthorizedCaller::refreshEnded);
            if (!alive) throw SessionExpiredError();
        }
        if (flight->error) std::rethrow_exception(flight->error);
        co_return shared(*flight->session);
    }

    const auto flight = std::make_shared<Flight>();
    // Registered before the first suspension, so concurrent callers with the same token join this
    // flight.
    flights_[used.refreshToken] = flight;
    try {
        flight->session = co_await refresh(used);
    } catch (...) {
        flight->error = std::current_exception();
    }
    flight->done = true;
    // If the caller is gone, the map went with it; the result still reaches this coroutine through
    // its shared pointer.
    if (alive) {
        flights_.erase(used.refreshToken);
        emit refreshEnded();
    }
    if (flight->error) std::rethrow_exception(flight->error);
    co_return shared(*flight->session);
}

QCoro::Task<AuthSession> AuthorizedCaller::refresh(AuthSession used) {
    const QPointer<AuthorizedCaller> alive(this);
    const std::shared_ptr<APIClient> api = api_;
    const std::shared_ptr<EncryptedAccountStore> storage = storage_;
    std::function<QCoro::Task<AuthSession>()> call = [api, token = used.refreshToken] {
        return api->refresh(token);
    };
    std::optional<AuthSession> answer;
    bool refused = false;
    try {
        answer = co_await retrying<AuthSession>(std::move(call));
    } catch (const APIError& error) {
        // Only a 401 means the refresh token was refused; other API errors reach every waiter
        // unchanged.
        if (error.statusCode() != 401) throw;
        refused = true;
    }
    if (!alive) throw SessionExpiredError();

    if (refused) {
        if (isSignedInAs(used)) {
            cloud_->setSession(std::nullopt);
            cloud_->setLastSyncAt(std::nullopt);
            cloud_->setSessionEndedReason(sessionEndedMessage());
            try {
                co_await storage->clearSession();
            } catch (const std::exception&) {
                // Signed out in memory all the same; the next start finds a refused token again.
            }
        }
        throw SessionExpiredError();
    }

    AuthSession renewed;
    renewed.accessToken = answer->accessToken;
    renewed.refreshToken = answer->refreshToken;
    renewed.email = used.email;  // the refresh answer carries none
    // Recorded even when no longer signed in, so callers still holding the spent token get the
    // renewal.
    renewals_[used.refreshToken] = renewed;
    if (isSignedInAs(used)) {
        cloud_->setSession(renewed);
        co_await storage->saveSession(renewed);
    }
    co_return renewed;
}

}  // namespace kestrova
