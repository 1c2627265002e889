#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

#include "app/platform/Clock.h"
#include "app/sync/CloudState.h"
#include "app/sync/SessionExpiredError.h"
#include "core/api/APIClient.h"
#include "core/api/APIErrors.h"
#include "core/api/AuthSession.h"
#include "core/storage/EncryptedAccountStore.h"
#include "core/sync/SyncRetryPolicy.h"

namespace kestrova {

// Every call to the sync service that needs the user's access token goes through here.
//
// retrying() tries an operation up to SyncRetryPolicy::maximumAttempts times while it fails
// transiently, waiting on the clock between tries. authorized() runs an operation with a
// session's access token and, when the service answers 401, renews the tokens once and runs it
// again with the new ones; a refused refresh token signs the user out on this computer and ends
// in SessionExpiredError.
//
// One refresh at a time per session: the refresh token is spent by its use, so calls that meet
// 401 while that session's refresh is in flight wait for it and use its tokens, and a call that
// meets 401 after it finished takes the tokens it gave. A renewal or a refusal changes the
// published session only while that session is still the signed-in one, so a sign-out or
// another user's sign-in meanwhile is never undone.
class AuthorizedCaller : public QObject {
    Q_OBJECT

public:
    AuthorizedCaller(std::shared_ptr<APIClient> api, std::shared_ptr<EncryptedAccountStore> storage,
                     std::shared_ptr<Clock> clock, CloudState* cloud, QObject* parent = nullptr);

    template <class T>
    QCoro::Task<T> retrying(std::function<QCoro::Task<T>()> operation);

    template <class T>
    QCoro::Task<T> authorized(AuthSession session,
                              std::function<QCoro::Task<T>(QString accessToken)> operation);

    // authorized() for one call of the API: `call` is given the client and the access token,
    // as in `[](APIClient& api, QString token) { return api.profile(token); }`.
    template <class Call>
    std::invoke_result_t<Call&, APIClient&, QString> call(AuthSession session, Call call);

    // Why a session ended when the service refused its refresh token: the window says it.
    static QString sessionEndedMessage();

signals:
    void refreshEnded();

private:
    // Holds the cloud state's "waiting for the service" while one call tries again after the
    // service did not answer in time, and lets go when that call ends, however it ends.
    class ServerWait {
    public:
        explicit ServerWait(CloudState* cloud) : cloud_(cloud) {}
        ~ServerWait() { stop(); }
        ServerWait(const ServerWait&) = delete;
        ServerWait& operator=(const ServerWait&) = delete;
        void start() {
            if (waiting_ || !cloud_) return;
            waiting_ = true;
            cloud_->beginWaitingForServer();
        }
        void stop() {
            if (waiting_ && cloud_) cloud_->endWaitingForServer();
            waiting_ = false;
        }

    private:
        QPointer<CloudState> cloud_;
        bool waiting_ = false;
    };

    static bool isTimeout(const std::exception& error);

    struct Flight {
        bool done = false;
        std::optional<AuthSession> session;
        std::exception_ptr error;
    };

    // The tokens that replace `used` after it met 401.
    QCoro::Task<AuthSession> renewedSession(AuthSession used);
    QCoro::Task<AuthSession> refresh(AuthSession used);
    // The newest renewal this caller made of the session with this refresh token.
    std::optional<AuthSession> latestRenewal(QString refreshToken) const;
    bool isSignedInAs(const AuthSession& session) const;

    std::shared_ptr<APIClient> api_;
    std::shared_ptr<EncryptedAccountStore> storage_;
    std::shared_ptr<Clock> clock_;
    CloudState* cloud_;
    std::map<QString, std::shared_ptr<Flight>> flights_;  // by the refresh token being spent
    std::map<QString, AuthSession> renewals_;             // spent refresh token → its renewal
};

namespace detail {
template <class Task>
struct TaskValue;
template <class T>
struct TaskValue<QCoro::Task<T>> {
    using type = T;
};
}  // namespace detail

template <class Call>
std::invoke_result_t<Call&, APIClient&, QString> AuthorizedCaller::call(AuthSession session,
                                                                        Call call) {
    using Task = std::invoke_result_t<Call&, APIClient&, QString>;
    std::function<Task(QString)> operation = [api = api_, call = std::move(call)](QString token) {
        return call(*api, std::move(token));
    };
    return authorized<typename detail::TaskValue<Task>::type>(std::move(session),
                                                              std::move(operation));
}

template <class T>
QCoro::Task<T> AuthorizedCaller::retrying(std::function<QCoro::Task<T>()> operation) {
    // Taken before the first suspension: the caller may be gone when a wait ends.
    const std::shared_ptr<Clock> clock = clock_;
    ServerWait waiting(cloud_);
    int failures = 0;
    while (true) {
        try {
            auto attempt = operation();
            if constexpr (std::is_void_v<T>) {
                co_await std::move(attempt);
                co_return;
            } else {
                co_return co_await std::move(attempt);
            }
        } catch (const std::exception& error) {
            ++failures;
            if (!SyncRetryPolicy::isRetryable(error) ||
                failures == SyncRetryPolicy::maximumAttempts) {
                throw;
            }
            // A hung service costs a full transfer timeout per try: say so while trying again.
            if (isTimeout(error)) waiting.start();
        }
        const std::chrono::milliseconds delay(SyncRetryPolicy::delayMilliseconds(failures - 1));
        auto wait = clock->sleep(delay);
        co_await std::move(wait);
    }
}

template <class T>
QCoro::Task<T> AuthorizedCaller::authorized(
    AuthSession session, std::function<QCoro::Task<T>(QString accessToken)> operation) {
    const QPointer<AuthorizedCaller> alive(this);
    std::exception_ptr unauthorized;
    try {
        std::function<QCoro::Task<T>()> first = [&operation, token = session.accessToken] {
            return operation(token);
        };
        auto attempt = retrying<T>(std::move(first));
        if constexpr (std::is_void_v<T>) {
            co_await std::move(attempt);
            co_return;
        } else {
            co_return co_await std::move(attempt);
        }
    } catch (const APIError& error) {
        if (error.statusCode() != 401) throw;
        unauthorized = std::current_exception();
    }
    if (!alive) std::rethrow_exception(unauthorized);
    auto renewal = renewedSession(session);
    const AuthSession renewed = co_await std::move(renewal);
    std::function<QCoro::Task<T>()> second = [&operation, token = renewed.accessToken] {
        return operation(token);
    };
    auto attempt = retrying<T>(std::move(second));
    if constexpr (std::is_void_v<T>) {
        co_await std::move(attempt);
    } else {
        co_return co_await std::move(attempt);
    }
}

}  // namespace kestrova
