#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/api/AuthSession.h"
#include "support/RecordingServer.h"
#include "support/SyncServiceProcess.h"

namespace kestrova::test {

// One vault item as the fake service stores it.
struct FakeVaultItem {
    QUuid id;
    std::optional<QString> clientId;
    std::optional<QJsonObject> payload;  // absent: the item travels without "payload"
    qint64 version = 1;
    std::optional<QDateTime> deletedAt;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString encryptedPayload;

    QJsonObject toJson() const;
    // The same as QJsonDocument(toJson()).toJson(QJsonDocument::Compact), written directly: the
    // service answers every create with it, and a first sync makes thousands.
    QByteArray toJsonText() const;
};

class RealServiceDriver;

// A request the client under test made, as both services can tell it. The real service's log
// names only the method, the path and the status: never the query, a header or the body.
struct ClientRequest {
    QByteArray method;
    QString path;    // relative to the base URL, without the query, e.g. "vault/items"
    int status = 0;  // 0 on the fake, which records a request before it answers
};

struct FakeVaultOrder {
    std::vector<QUuid> itemIds;
    qint64 version = 0;
    std::optional<QDateTime> updatedAt;
};

// An in-process sync service on 127.0.0.1 that behaves like the real one: users with
// passwords and e-mail codes, access and refresh tokens (the refresh rotates the refresh
// token), the profile, per-user vault items with service-assigned versions and times,
// tombstones, "since" filtering, creates that are idempotent on "clientId", a versioned order
// that refuses a stale write with 409, and the public setup guides.
//
// Faults are scripted on server() (status codes, broken or delayed answers, hangs); whatever
// is not scripted is answered by the service. Tests read the e-mail codes it "sends", expire
// tokens on command and change the vault behind the client's back as another device would.
//
// With KESTROVA_TEST_SERVICE=process in the environment (or the constructor with options) the
// helper starts the real `kestrova-sync` instead and carries the controls out on it through its
// API (RealServiceDriver); a test that needs what only the fake can do says so with
// KESTROVA_FAKE_SERVICE_ONLY (support/ServiceMode.h) and is skipped there.
class FakeSyncService {
public:
    FakeSyncService();
    // Always the real service, started with these options (e.g. on a PostgreSQL cluster).
    explicit FakeSyncService(SyncServiceProcess::Options options);
    ~FakeSyncService();

    // Whether the environment asks for the real service.
    static bool processMode();
    // The real service behind this helper, if it runs one.
    RealServiceDriver* real() { return real_.get(); }

    RecordingServer& server() { return server_; }
    const RecordingServer& server() const { return server_; }
    QUrl baseURL() const;

    // Users. E-mail addresses are matched without regard to case.
    void addUser(const QString& email, std::optional<QString> password, bool verified = true);
    bool hasUser(const QString& email) const;
    bool isVerified(const QString& email) const;
    std::optional<QString> password(const QString& email) const;
    // The last code sent to this address (sign-in or verification), if any.
    std::optional<QString> lastEmailCode(const QString& email) const;
    // Signs the user in without a request, as a finished sign-in would have.
    AuthSession issueSession(const QString& email);

    // The client's requests since the start or the last forgetClientRequests(), in order; an
    // empty method or path matches any. On the real service they are read from its log.
    std::vector<ClientRequest> clientRequests(const QByteArray& method = {},
                                              const QString& path = {}) const;
    void forgetClientRequests();

    // Access tokens issued so far stop working (401); new ones work. The real service cannot
    // be told: this waits until they have run out (a few seconds).
    void expireAccessTokens();
    void expireRefreshTokens();

    // The vault of one user, as another device would see and change it.
    std::vector<FakeVaultItem> items(const QString& email) const;
    std::optional<FakeVaultItem> item(const QString& email, const QUuid& id) const;
    FakeVaultOrder order(const QString& email) const;
    FakeVaultItem addItem(const QString& email, std::optional<QJsonObject> payload,
                          std::optional<QString> clientId = std::nullopt);
    FakeVaultItem editItem(const QString& email, const QUuid& id,
                           std::optional<QJsonObject> payload);
    FakeVaultItem deleteItem(const QString& email, const QUuid& id);
    void setOrder(const QString& email, std::vector<QUuid> itemIds);

    // The next `times` requests on this route are carried out, but their answers are lost: the
    // answer breaks off, as when the network drops after the service acted.
    void loseAnswers(QByteArray method, QString path, int times = 1);

    // The service's clock; every change takes a time strictly after the previous one.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // The real service reads its guides once, at its start: the default set is given to it.
    void setGuides(QJsonArray guides);

    // A payload as this client would send it.
    static QJsonObject payload(const QString& issuer, const QString& label,
                               const QString& secretBase32 = QStringLiteral("JBSWY3DPEHPK3PXP"),
                               qint64 sortOrder = 0);

private:
    struct User {
        QString email;
        std::optional<QString> password;
        bool verified = true;
        std::optional<QString> lastCode;
        std::vector<FakeVaultItem> items;
        // Positions in `items` by lower-case "clientId": a first sync of thousands of creates
        // must not cost the service a search of every item per create.
        QHash<QString, std::size_t> itemByClientId;
        FakeVaultOrder order;
    };
    struct Tokens {
        QHash<QString, QString> access;   // token → user key
        QHash<QString, QString> refresh;  // token → user key
    };

    void setUpFake();
    void startReal(SyncServiceProcess::Options options);
    ScriptedAnswer handle(const RecordedRequest& request);
    ScriptedAnswer serve(const RecordedRequest& request);
    ScriptedAnswer handleAuth(const RecordedRequest& request);
    ScriptedAnswer handleVault(const RecordedRequest& request, User& user);
    ScriptedAnswer listItems(const RecordedRequest& request, const User& user) const;
    ScriptedAnswer createItem(const RecordedRequest& request, User& user);
    ScriptedAnswer updateItem(const RecordedRequest& request, User& user, const QUuid& id);
    ScriptedAnswer putOrder(const RecordedRequest& request, User& user);
    ScriptedAnswer signIn(const QString& key);

    User* userFor(const QString& email);
    const User* userFor(const QString& email) const;
    User* bearer(const RecordedRequest& request);
    FakeVaultItem* findItem(User& user, const QUuid& id);
    QString sendCode(User& user);
    void revokeSessions(const QString& key);
    QDateTime tick();
    QString seal(const QJsonObject& payload) const;
    static QJsonObject orderJson(const FakeVaultOrder& order);

    RecordingServer server_;
    std::unique_ptr<QTemporaryDir> guidesFolder_;  // the real service's copy of guides_
    std::unique_ptr<RealServiceDriver> real_;
    std::map<QString, User> users_;
    Tokens tokens_;
    QJsonArray guides_;
    std::function<QDateTime()> clock_;
    QDateTime lastTick_;
    int codeCounter_ = 0;
    struct LostAnswer {
        QByteArray method;
        QString path;
    };
    std::vector<LostAnswer> lostAnswers_;
};

}  // namespace kestrova::test
