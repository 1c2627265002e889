/*
 * Drives a real sync service process for tests through its HTTP API, and reads back from its JSON
 * log what clients asked of it. The constructor starts the process with log and token settings
 * added, and opens a LoopbackHttpClient leaving from the control address so the driver's own
 * requests can be told apart in the log. Users are kept by lowercased e-mail with their password,
 * if any, and last access token; asUser() signs in on demand, and once more after a 401.
 * clientRequests() and forgetClientRequests() share logOffset_, while settledLogSize() decides how
 * far the log is complete.
 */
#include "RealServiceDriver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <stdexcept>

namespace kestrova::test {

namespace {

QString lower(const QUuid& id) {
    // Ids go into paths and bodies lowercased and without braces.
    return id.toString(QUuid::WithoutBraces).toLower();
}

QDateTime date(const QJsonValue& value) {
    // A missing or malformed value gives an invalid QDateTime.
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// A control that cannot be carried out is a broken test set-up, not a finding about the
// service: it stops the test loudly.
void require(bool condition, const LoopbackResponse& response, const char* what) {
    if (condition) return;
    // The message carries the status and body, e.g. "register: status 500 …".
    throw std::runtime_error(std::string(what) + ": status " + std::to_string(response.status) +
                             " " + response.body.toStdString());
}

// The client's requests are read from the service's log, which names them at "info"; access
// tokens run out soon, so that a test can wait them out.
SyncServiceProcess::Options withDriverSettings(SyncServiceProcess::Options options) {
    const QMap<QString, QString> driver{
        {QStringLiteral("log/level"), QStringLiteral("info")},
        {QStringLiteral("accounts/access_token_seconds"),
         QString::number(RealServiceDriver::accessTokenSeconds)},
    };
    for (auto it = driver.cbegin(); it != driver.cend(); ++it) {
        // Settings the caller gave win over the driver's defaults.
        if (!options.settings.contains(it.key())) options.settings.insert(it.key(), it.value());
    }
    return options;
}

// The complete lines of `file` from `offset` on, and the offset after the last of them.
QList<QByteArray> linesFrom(const QString& file, qint64& offset) {
    QFile log(file);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset)) return {};
    const QByteArray text = log.readAll();
    // Only up to the last newline: a line still being written stays for the next call. With no
    // newline, lastIndexOf gives -1, so end is 0 and nothing is consumed.
    const qsizetype end = text.lastIndexOf('\n') + 1;
    offset += end;
    // The split leaves one empty piece after the final newline, which parses to an empty object
    // and matches no filter.
    return text.left(end).split('\n');
}

}  // namespace

RealServiceDriver::RealServiceDriver(SyncServiceProcess::Options options)
    : process_(withDriverSettings(std::move(options))) {
    // On a failed start no client is made, and started_ stays false.
    started_ = process_.start();
    if (!started_) return;
    http_ = std::make_unique<LoopbackHttpClient>(process_.host(), process_.port());
    // Driver requests leave from the control address, so clientRequests() skips them by peer.
    http_->setSourceAddress(SyncServiceProcess::controlAddress());
}

qint64 RealServiceDriver::settledLogSize() {
    // The service logs a request once its answer is written: a request of the driver's own,
    // made after the client had its answers, marks where their lines have been written.
    qint64 offset = QFileInfo(process_.logFile()).size();
    // offset is the log size before the marker is sent, so the scan reads only lines written
    // since, among which the marker's must appear.
    const QString marker = process_.basePath() + QStringLiteral("health/live");
    const LoopbackResponse marked = http_->get(marker);
    require(marked.status == 200, marked, "mark the log");
    const QDeadlineTimer deadline(30'000);
    while (!deadline.hasExpired()) {
        for (const QByteArray& line : linesFrom(process_.logFile(), offset)) {
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            if (entry.value(QStringLiteral("path")).toString() != marker ||
                entry.value(QStringLiteral("peer")).toString() !=
                    SyncServiceProcess::controlAddress())
                continue;
            // The client's last answer was written before the marker's request was even sent;
            // a worker thread descheduled between that write and its log line gets a moment.
            QThread::msleep(50);
            // Lines written during the pause are consumed too, so the returned offset lies past
            // them.
            linesFrom(process_.logFile(), offset);
            return offset;
        }
        // Polls every 5 ms until the marker's line appears, for up to 30 seconds.
        QThread::msleep(5);
    }
    throw std::runtime_error("the service did not log the driver's marker request");
}

std::vector<ClientRequest> RealServiceDriver::clientRequests() {
    // The end is fixed first, so requests logged after the marker are left for a later call.
    const qint64 end = settledLogSize();
    qint64 offset = logOffset_;
    std::vector<ClientRequest> requests;
    QFile log(process_.logFile());
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset)) return requests;
    const QString basePath = process_.basePath();
    for (const QByteArray& line : log.read(end - offset).split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        // Only request events whose peer is the service's host address count; the driver's own
        // come from the control address.
        if (entry.value(QStringLiteral("event")).toString() != QLatin1String("request") ||
            entry.value(QStringLiteral("peer")).toString() != process_.host())
            continue;
        QString path = entry.value(QStringLiteral("path")).toString();
        // Paths are made relative to basePath, e.g. a base of "/api/" turns "/api/vault/items"
        // into "vault/items".
        if (path.startsWith(basePath)) path.remove(0, basePath.size());
        requests.push_back(
            ClientRequest{entry.value(QStringLiteral("method")).toString().toLatin1(), path,
                          entry.value(QStringLiteral("status")).toInt()});
    }
    return requests;
}

void RealServiceDriver::forgetClientRequests() {
    // Later clientRequests() calls start at this offset, past every request answered so far.
    logOffset_ = settledLogSize();
}

// Sleeps the token lifetime plus 250 ms, blocking the calling thread.
void RealServiceDriver::expireAccessTokens() {
    // Every token issued so far was issued before now; the margin covers the service's clock
    // against this one.
    QThread::msleep(accessTokenSeconds * 1000 + 250);
}

LoopbackResponse RealServiceDriver::call(const QByteArray& method, const QString& path,
                                         const QJsonObject& body) {
    // Unauthenticated call with no bearer; path is relative to basePath.
    return http_->send(method, process_.basePath() + path, QJsonDocument(body));
}

AuthSession RealServiceDriver::sessionFrom(const LoopbackResponse& response, const QString& email) {
    // The e-mail is stored lowercased, the same key as users_; a missing token field gives an
    // empty string.
    const QJsonObject tokens = response.json().object();
    return AuthSession{tokens.value(QStringLiteral("accessToken")).toString(),
                       tokens.value(QStringLiteral("refreshToken")).toString(), email.toLower()};
}

void RealServiceDriver::addUser(const QString& email, std::optional<QString> password,
                                bool verified) {
    const QString key = email.toLower();
    if (password) {
        const LoopbackResponse registered =
            call("POST", QStringLiteral("auth/register"),
                 {{QStringLiteral("email"), email}, {QStringLiteral("password"), *password}});
        // The password is kept with no token, so the signIn() below logs in with it and stores the
        // token.
        if (registered.status == 409) {
            // Registered through another process of the same deployment: this driver signs in.
            users_[key] = User{password, {}};
            signIn(email);
            return;
        }
        require(registered.status == 200 || registered.status == 201, registered, "register");
        // The registration's access token is kept; the refresh token is not stored.
        users_[key] = User{password, sessionFrom(registered, email).accessToken};
        if (!verified) return;
        // The code comes from process_.lastEmailCode(); with none, an empty code is sent.
        const std::optional<QString> code = process_.lastEmailCode(email);
        const LoopbackResponse confirmed = call(
            "POST", QStringLiteral("auth/email/verification/confirm-code"),
            {{QStringLiteral("email"), email}, {QStringLiteral("code"), code.value_or(QString())}});
        require(confirmed.status / 100 == 2, confirmed, "confirm e-mail");
        return;
    }
    // Without a password, a verified user signs in with a code and keeps its token; an unverified
    // one only requests a code.
    users_[key] = User{};
    if (verified) {
        signInWithCode(email);
    } else {
        const LoopbackResponse requested = call("POST", QStringLiteral("auth/email-code/request"),
                                                {{QStringLiteral("email"), email}});
        require(requested.status / 100 == 2, requested, "request a code");
    }
}

bool RealServiceDriver::hasUser(const QString& email) {
    const auto it = users_.find(email.toLower());
    if (it == users_.end()) return false;
    // Password-less users count as present without asking the service; others must still log in
    // with the remembered password.
    if (!it->second.password) return true;
    return call("POST", QStringLiteral("auth/login"),
                {{QStringLiteral("email"), email},
                 {QStringLiteral("password"), *it->second.password}})
               .status == 200;
}

void RealServiceDriver::rememberPassword(const QString& email, const QString& password) {
    // Replacing the entry drops the old access token, so the next asUser() signs in with the new
    // password.
    users_[email.toLower()] = User{password, {}};
}

std::optional<QString> RealServiceDriver::password(const QString& email) const {
    const auto it = users_.find(email.toLower());
    return it == users_.end() ? std::nullopt : it->second.password;
}

std::optional<QString> RealServiceDriver::lastEmailCode(const QString& email) const {
    return process_.lastEmailCode(email);
}

std::optional<AuthSession> RealServiceDriver::signInWithCode(const QString& email) {
    const LoopbackResponse requested =
        call("POST", QStringLiteral("auth/email-code/request"), {{QStringLiteral("email"), email}});
    require(requested.status / 100 == 2, requested, "request a code");
    // With no code known, an empty one is sent.
    const std::optional<QString> code = process_.lastEmailCode(email);
    const LoopbackResponse confirmed = call(
        "POST", QStringLiteral("auth/email-code/confirm"),
        {{QStringLiteral("email"), email}, {QStringLiteral("code"), code.value_or(QString())}});
    require(confirmed.status == 200, confirmed, "sign in with a code");
    AuthSession session = sessionFrom(confirmed, email);
    users_[email.toLower()].accessToken = session.accessToken;
    return session;
}

std::optional<AuthSession> RealServiceDriver::signIn(const QString& email) {
    // operator[] makes an entry for an unknown e-mail, which then has no password and signs in
    // with a code.
    User& user = users_[email.toLower()];
    if (user.password) {
        const LoopbackResponse login =
            call("POST", QStringLiteral("auth/login"),
                 {{QStringLiteral("email"), email}, {QStringLiteral("password"), *user.password}});
        // A failed login falls through to the throw below.
        if (login.status == 200) {
            AuthSession session = sessionFrom(login, email);
            user.accessToken = session.accessToken;
            return session;
        }
    }
    // A code sign-in would change the account (it ends the password): only for users that
    // have none.
    if (user.password) {
        throw std::runtime_error("the driver cannot sign in as " + email.toStdString() +
                                 ": its password changed (rememberPassword)");
    }
    return signInWithCode(email);
}

AuthSession RealServiceDriver::issueSession(const QString& email) {
    // signIn() either returns a session or throws, so the optional always holds one here.
    return *signIn(email);
}

LoopbackResponse RealServiceDriver::asUser(const QString& email, const QByteArray& method,
                                           const QString& path,
                                           const std::optional<QJsonObject>& body) {
    // At most two tries: a 401 clears the stored token so that the second try signs in again; a
    // second 401 gives an empty response.
    for (int attempt = 0; attempt < 2; ++attempt) {
        User& user = users_[email.toLower()];
        if (user.accessToken.isEmpty()) signIn(email);
        const QString fullPath = process_.basePath() + path;
        // Without a body the request carries neither a Content-Type nor JSON.
        const LoopbackResponse response =
            body ? http_->send(method, fullPath, QJsonDocument(*body), user.accessToken)
                 : http_->request(method, fullPath, {}, user.accessToken);
        if (response.status != 401) return response;
        user.accessToken.clear();
    }
    return {};
}

FakeVaultItem RealServiceDriver::itemFromJson(const QJsonObject& object) {
    FakeVaultItem item;
    // Absent optional fields keep the default-constructed item's values; a malformed id gives a
    // null QUuid.
    item.id = QUuid::fromString(object.value(QStringLiteral("id")).toString());
    if (object.contains(QStringLiteral("clientId")))
        item.clientId = object.value(QStringLiteral("clientId")).toString();
    if (object.contains(QStringLiteral("payload")))
        item.payload = object.value(QStringLiteral("payload")).toObject();
    // toInteger() gives 0 when version is missing.
    item.version = object.value(QStringLiteral("version")).toInteger();
    if (object.contains(QStringLiteral("deletedAt")))
        item.deletedAt = date(object.value(QStringLiteral("deletedAt")));
    item.createdAt = date(object.value(QStringLiteral("createdAt")));
    item.updatedAt = date(object.value(QStringLiteral("updatedAt")));
    item.encryptedPayload = object.value(QStringLiteral("encryptedPayload")).toString();
    return item;
}

FakeVaultOrder RealServiceDriver::orderFromJson(const QJsonObject& object) {
    // Ids keep the array's order; a missing version reads as 0, and a missing updatedAt keeps the
    // default.
    FakeVaultOrder order;
    for (const QJsonValue& id : object.value(QStringLiteral("itemIds")).toArray())
        order.itemIds.push_back(QUuid::fromString(id.toString()));
    order.version = object.value(QStringLiteral("version")).toInteger();
    if (object.contains(QStringLiteral("updatedAt")))
        order.updatedAt = date(object.value(QStringLiteral("updatedAt")));
    return order;
}

std::vector<FakeVaultItem> RealServiceDriver::items(const QString& email) {
    const LoopbackResponse listing = asUser(email, "GET", QStringLiteral("vault/items"));
    require(listing.status == 200, listing, "list the vault");
    std::vector<FakeVaultItem> result;
    for (const QJsonValue& item : listing.json().object().value(QStringLiteral("items")).toArray())
        result.push_back(itemFromJson(item.toObject()));
    return result;
}

FakeVaultOrder RealServiceDriver::order(const QString& email) {
    const LoopbackResponse answer = asUser(email, "GET", QStringLiteral("vault/order"));
    require(answer.status == 200, answer, "read the order");
    return orderFromJson(answer.json().object());
}

FakeVaultItem RealServiceDriver::addItem(const QString& email, const QJsonObject& payload,
                                         std::optional<QString> clientId) {
    // Without a given clientId, a new uppercase UUID without braces is used.
    const QJsonObject body{
        {QStringLiteral("clientId"),
         clientId.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())},
        {QStringLiteral("payload"), payload},
        {QStringLiteral("version"), 1}};
    const LoopbackResponse created = asUser(email, "POST", QStringLiteral("vault/items"), body);
    // Either 200 or 201 counts as created.
    require(created.status == 200 || created.status == 201, created, "create an item");
    return itemFromJson(created.json().object());
}

FakeVaultItem RealServiceDriver::editItem(const QString& email, const QUuid& id,
                                          const QJsonObject& payload) {
    const LoopbackResponse edited =
        asUser(email, "PATCH", QStringLiteral("vault/items/") + lower(id),
               QJsonObject{{QStringLiteral("payload"), payload}, {QStringLiteral("version"), 1}});
    require(edited.status == 200, edited, "edit an item");
    return itemFromJson(edited.json().object());
}

FakeVaultItem RealServiceDriver::deleteItem(const QString& email, const QUuid& id) {
    const LoopbackResponse deleted =
        asUser(email, "DELETE", QStringLiteral("vault/items/") + lower(id));
    require(deleted.status == 200, deleted, "delete an item");
    // The delete's answer is parsed as an item, whose deletedAt is set when the answer carries
    // one.
    return itemFromJson(deleted.json().object());
}

void RealServiceDriver::setOrder(const QString& email, const std::vector<QUuid>& itemIds) {
    QJsonArray ids;
    // Ids are sent lowercased, in the given order.
    for (const QUuid& id : itemIds) ids.append(lower(id));
    // The order's current version is read first with a GET, so the PUT carries the version the
    // service has now.
    const LoopbackResponse stored =
        asUser(email, "PUT", QStringLiteral("vault/order"),
               QJsonObject{{QStringLiteral("itemIds"), ids},
                           {QStringLiteral("version"), order(email).version}});
    require(stored.status == 200, stored, "put the order");
}

}  // namespace kestrova::test
