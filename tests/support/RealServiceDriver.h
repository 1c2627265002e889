#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/api/AuthSession.h"
#include "support/FakeSyncService.h"
#include "support/LoopbackHttpClient.h"
#include "support/SyncServiceProcess.h"

namespace kestrova::test {

// The test controls of FakeSyncService carried out on a real `kestrova-sync` process, through
// its public API, as another device of the user would: users are registered and their
// addresses confirmed with the code from the outbox, the vault is read and changed with the
// user's own tokens. The driver's own requests leave from SyncServiceProcess::controlAddress(),
// so the client's requests are the ones from host() in the service's log. Access tokens are
// short-lived, so that expiring them is a matter of waiting. What only a fake can do (script
// faults, lose answers, expire refresh tokens, store an item without payload) has no
// counterpart here.
class RealServiceDriver {
public:
    // Long enough for a test's steps between a sign-in and its calls, short enough to wait out.
    static constexpr int accessTokenSeconds = 3;

    explicit RealServiceDriver(SyncServiceProcess::Options options = {});

    // False with error() when the service did not start.
    bool started() const { return started_; }
    QString error() const { return process_.error(); }
    SyncServiceProcess& process() { return process_; }
    QUrl baseURL() const { return process_.baseURL(); }

    void addUser(const QString& email, std::optional<QString> password, bool verified);
    // A user with a known password exists when that password signs in; others as far as this
    // driver knows.
    bool hasUser(const QString& email);
    // The password the client under test set, for the driver's own sign-ins from now on.
    void rememberPassword(const QString& email, const QString& password);
    std::optional<QString> password(const QString& email) const;
    std::optional<QString> lastEmailCode(const QString& email) const;
    AuthSession issueSession(const QString& email);
    // Returns once every access token issued so far has run out.
    void expireAccessTokens();

    // The client's requests logged since the start or the last forgetClientRequests().
    std::vector<ClientRequest> clientRequests();
    void forgetClientRequests();

    std::vector<FakeVaultItem> items(const QString& email);
    FakeVaultOrder order(const QString& email);
    FakeVaultItem addItem(const QString& email, const QJsonObject& payload,
                          std::optional<QString> clientId);
    FakeVaultItem editItem(const QString& email, const QUuid& id, const QJsonObject& payload);
    FakeVaultItem deleteItem(const QString& email, const QUuid& id);
    void setOrder(const QString& email, const std::vector<QUuid>& itemIds);

    static FakeVaultItem itemFromJson(const QJsonObject& object);
    static FakeVaultOrder orderFromJson(const QJsonObject& object);

private:
    struct User {
        std::optional<QString> password;
        QString accessToken;
    };

    LoopbackResponse call(const QByteArray& method, const QString& path,
                          const QJsonObject& body = {});
    // A request as the user, signing in again when the driver's token no longer works.
    LoopbackResponse asUser(const QString& email, const QByteArray& method, const QString& path,
                            const std::optional<QJsonObject>& body = std::nullopt);
    std::optional<AuthSession> signIn(const QString& email);
    std::optional<AuthSession> signInWithCode(const QString& email);
    static AuthSession sessionFrom(const LoopbackResponse& response, const QString& email);
    // The log file's size once every request answered so far is in it.
    qint64 settledLogSize();

    SyncServiceProcess process_;
    bool started_ = false;
    std::unique_ptr<LoopbackHttpClient> http_;
    std::map<QString, User> users_;  // by lower-case address
    qint64 logOffset_ = 0;           // where the client's requests not yet forgotten begin
};

}  // namespace kestrova::test
