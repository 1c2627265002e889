/*
 * Implements an in-memory sync service for client tests behind a scripted HTTP server. The
 * server's fallback routes each request through handle(), serve() and the auth and vault handlers.
 * Users are keyed by lower-cased email and hold their items, a client-id index and an order, while
 * access and refresh tokens map to user keys. In process mode, or when options are passed, the
 * test controls forward to a RealServiceDriver instead, and controls the driver lacks throw.
 * tick() hands out strictly increasing UTC times, and item text is written byte for byte as
 * QJsonDocument would write it.
 */
#include "FakeSyncService.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <stdexcept>

#include "support/RealServiceDriver.h"

namespace kestrova::test {

namespace {

// Dates go out in UTC with milliseconds, the same format listItems parses back for since.
QString wireDate(const QDateTime& date) {
    return date.toUTC().toString(Qt::ISODateWithMs);
}
// Ids go out lower case without braces. Incoming ids are parsed with QUuid::fromString, so their
// case does not matter.
QString lowerId(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toLower();
}
// Email lookups ignore case, because every users_ key passes through here.
QString key(const QString& email) {
    return email.toLower();
}

ScriptedAnswer badRequest() {
    return ScriptedAnswer::message(400, QStringLiteral("Некорректный запрос."));
}
ScriptedAnswer unauthorized() {
    return ScriptedAnswer::message(401, QStringLiteral("Требуется авторизация."));
}
const QString unverifiedMessage = QStringLiteral(
    "Адрес email не подтверждён. Введите код из письма, чтобы синхронизировать коды.");

// "If-Match" absent, "*", or a list that names the item's version as a strong tag.
bool matchesVersion(const RecordedRequest& request, const FakeVaultItem& item) {
    if (!request.hasHeader("If-Match")) return true;
    // For version 4, only "4" in quotes matches. A weak tag W/"4" or an unquoted 4 does not.
    const QByteArray expected = '"' + QByteArray::number(item.version) + '"';
    for (const QByteArray& tag : request.header("If-Match").split(',')) {
        const QByteArray trimmed = tag.trimmed();
        if (trimmed == "*" || trimmed == expected) return true;
    }
    return false;
}

// One item, with its version as the entity tag.
ScriptedAnswer itemAnswer(const FakeVaultItem& item) {
    ScriptedAnswer answer = ScriptedAnswer::json(200, item.toJsonText());
    answer.headers.append({"ETag", '"' + QByteArray::number(item.version) + '"'});
    return answer;
}

ScriptedAnswer notFound() {
    return ScriptedAnswer::message(404, QStringLiteral("Не найдено."));
}
ScriptedAnswer noContent() {
    return ScriptedAnswer::empty(204);
}

std::optional<QJsonObject> bodyObject(const RecordedRequest& request) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    // Empty, malformed or non-object bodies all come back as nullopt, which every caller turns
    // into 400.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

std::optional<QString> stringField(const QJsonObject& object, const QString& name) {
    const QJsonValue value = object.value(name);
    // A number or null under the name counts as missing rather than being converted to a string.
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

bool isValidPayload(const QJsonValue& value) {
    if (!value.isObject()) return false;
    const QJsonObject payload = value.toObject();
    // Only these three algorithm names pass, and case matters. Issuer and secret are not checked,
    // so a payload without a secret is accepted.
    static const QStringList algorithms{QStringLiteral("SHA1"), QStringLiteral("SHA256"),
                                        QStringLiteral("SHA512")};
    return payload.value(QStringLiteral("label")).isString() &&
           algorithms.contains(payload.value(QStringLiteral("algorithm")).toString()) &&
           payload.value(QStringLiteral("digits")).isDouble() &&
           payload.value(QStringLiteral("periodSeconds")).isDouble();
}

void removeFromOrder(FakeVaultOrder& order, const QUuid& id, const QDateTime& now) {
    const auto it = std::find(order.itemIds.begin(), order.itemIds.end(), id);
    // An id not in the order, such as one already removed, changes nothing, so the version rises
    // only when the order really shrinks.
    if (it == order.itemIds.end()) return;
    order.itemIds.erase(it);
    ++order.version;
    order.updatedAt = now;
}

// Appends `text` as a JSON string, exactly as QJsonDocument writes it. Ids, dates and sealed
// payloads are plain ASCII and go straight in; anything else takes Qt's own escaping.
void appendString(QByteArray& out, const QString& text) {
    // Printable ASCII other than the quote and backslash needs no escaping and is copied as is.
    // Control characters and anything non-ASCII fall through to Qt.
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\';
    });
    if (plain) {
        out += '"';
        out += text.toLatin1();
        out += '"';
        return;
    }
    // Wrapping the string in a one-element array makes Qt write ["..."]. Dropping the first and
    // last byte leaves the quoted, escaped string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out.append(array.constData() + 1, array.size() - 2);  // without the brackets
}

void appendField(QByteArray& out, const char* name, const QString& text) {
    out += name;
    appendString(out, text);
}

}  // namespace

// Sets the same fields as toJsonText, with the optional ones present only when set. QJsonObject
// orders the keys itself.
QJsonObject FakeVaultItem::toJson() const {
    QJsonObject object{{QStringLiteral("id"), lowerId(id)},
                       {QStringLiteral("encryptedPayload"), encryptedPayload},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("createdAt"), wireDate(createdAt)},
                       {QStringLiteral("updatedAt"), wireDate(updatedAt)}};
    if (clientId) object.insert(QStringLiteral("clientId"), *clientId);
    if (payload) object.insert(QStringLiteral("payload"), *payload);
    if (deletedAt) object.insert(QStringLiteral("deletedAt"), wireDate(*deletedAt));
    return object;
}

QByteArray FakeVaultItem::toJsonText() const {
    // The keys in the order QJsonObject sorts them, so the text is byte for byte the same.
    QByteArray out;
    out.reserve(512);
    out += '{';
    // clientId sorts first among the keys, so it alone is followed by a comma. Every later field
    // carries its own leading comma after the always-present createdAt.
    if (clientId) {
        appendField(out, "\"clientId\":", *clientId);
        out += ',';
    }
    appendField(out, "\"createdAt\":", wireDate(createdAt));
    if (deletedAt) appendField(out, ",\"deletedAt\":", wireDate(*deletedAt));
    appendField(out, ",\"encryptedPayload\":", encryptedPayload);
    appendField(out, ",\"id\":", lowerId(id));
    if (payload) {
        out += ",\"payload\":";
        // The nested payload goes through Qt's own compact writer, so its keys come out in the
        // order QJsonObject uses.
        out += QJsonDocument(*payload).toJson(QJsonDocument::Compact);
    }
    appendField(out, ",\"updatedAt\":", wireDate(updatedAt));
    out += ",\"version\":";
    out += QByteArray::number(version);
    out += '}';
    return out;
}

// The clock reads the current UTC time, and tick() still forces each later call to be strictly
// later. The fake is always set up, and the real service is started as well only in process mode,
// with default options.
FakeSyncService::FakeSyncService() : clock_([] { return QDateTime::currentDateTimeUtc(); }) {
    setUpFake();
    if (processMode()) startReal({});
}

// Passing options always starts the real service, whatever the environment says.
FakeSyncService::FakeSyncService(SyncServiceProcess::Options options)
    : clock_([] { return QDateTime::currentDateTimeUtc(); }) {
    setUpFake();
    startReal(std::move(options));
}

void FakeSyncService::startReal(SyncServiceProcess::Options options) {
    // The real service publishes the fake's guides, from a file of the operator's kind.
    const QString guidesKey = QStringLiteral("vault/guides");
    // When the caller named no guides file, guides_ is written to guides.json in a temporary
    // folder. guidesFolder_ keeps that folder alive as long as this object, and its path is passed
    // as the vault/guides setting.
    if (!options.settings.contains(guidesKey)) {
        guidesFolder_ = std::make_unique<QTemporaryDir>();
        QFile file(guidesFolder_->filePath(QStringLiteral("guides.json")));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QJsonDocument(QJsonObject{{QStringLiteral("guides"), guides_}}).toJson()) <
                0) {
            throw std::runtime_error("cannot write the guides for kestrova-sync");
        }
        options.settings.insert(guidesKey, file.fileName());
    }
    real_ = std::make_unique<RealServiceDriver>(std::move(options));
    // A driver that failed to start throws with its error text.
    if (!real_->started()) {
        throw std::runtime_error("kestrova-sync did not start: " + real_->error().toStdString());
    }
}

void FakeSyncService::setUpFake() {
    // The server's fallback hands requests to handle(), so the fake answers through the routing
    // below.
    server_.setFallback([this](const RecordedRequest& request) { return handle(request); });
    const auto step = [](const QString& title, const QString& text, const QString& shot) {
        QJsonObject object{{QStringLiteral("title"), title}, {QStringLiteral("text"), text}};
        // A step without a screenshot leaves the key out instead of writing an empty string.
        if (!shot.isEmpty()) object.insert(QStringLiteral("screenshotUrl"), shot);
        return object;
    };
    guides_ = QJsonArray{
        QJsonObject{{QStringLiteral("id"), QStringLiteral("github")},
                    {QStringLiteral("title"), QStringLiteral("Двухфакторная защита GitHub")},
                    {QStringLiteral("serviceName"), QStringLiteral("GitHub")},
                    {QStringLiteral("brandKey"), QStringLiteral("github")},
                    {QStringLiteral("section"), QStringLiteral("Разработка")},
                    {QStringLiteral("summary"), QStringLiteral("Приложение для кодов в GitHub.")},
                    {QStringLiteral("sourceUrl"), QStringLiteral("https://docs.example.org/2fa")},
                    {QStringLiteral("steps"),
                     QJsonArray{step(QStringLiteral("Откройте настройки"),
                                     QStringLiteral("Раздел «Безопасность»."),
                                     QStringLiteral("https://docs.example.org/1.png")),
                                step(QStringLiteral("Отсканируйте QR-код"),
                                     QStringLiteral("Добавьте запись в приложение."), {})}}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("mail")},
                    {QStringLiteral("title"), QStringLiteral("Почта")},
                    {QStringLiteral("serviceName"), QStringLiteral("Mail")},
                    {QStringLiteral("brandKey"), QStringLiteral("mail")},
                    {QStringLiteral("section"), QStringLiteral("Почта")},
                    {QStringLiteral("summary"), QStringLiteral("Коды для почты.")},
                    {QStringLiteral("sourceUrl"), QStringLiteral("https://mail.example.org/help")},
                    {QStringLiteral("steps"), QJsonArray{}}}};
}

FakeSyncService::~FakeSyncService() = default;

bool FakeSyncService::processMode() {
    // Only the exact value "process" selects the real service. Any other value, or none, keeps the
    // fake.
    return qEnvironmentVariable("KESTROVA_TEST_SERVICE") == QLatin1String("process");
}

QUrl FakeSyncService::baseURL() const {
    // Clients are pointed at the driver's address when real_ is set, otherwise at the fake HTTP
    // server's.
    return real_ ? real_->baseURL() : server_.baseURL();
}

// ---- test controls ----

namespace {

[[noreturn]] void fakeOnly(const char* control) {
    throw std::logic_error(std::string(control) +
                           " needs the fake service: mark the test KESTROVA_FAKE_SERVICE_ONLY");
}

}  // namespace

void FakeSyncService::addUser(const QString& email, std::optional<QString> password,
                              bool verified) {
    // Adding an address that already exists replaces the whole user, dropping its items, order,
    // code and verification.
    if (real_) return real_->addUser(email, std::move(password), verified);
    User user;
    user.email = email;
    user.password = std::move(password);
    user.verified = verified;
    users_[key(email)] = std::move(user);
}

bool FakeSyncService::hasUser(const QString& email) const {
    if (real_) return real_->hasUser(email);
    return userFor(email) != nullptr;
}

bool FakeSyncService::isVerified(const QString& email) const {
    if (real_) fakeOnly("isVerified");
    const User* user = userFor(email);
    return user && user->verified;
}

std::optional<QString> FakeSyncService::password(const QString& email) const {
    if (real_) return real_->password(email);
    const User* user = userFor(email);
    return user ? user->password : std::nullopt;
}

std::optional<QString> FakeSyncService::lastEmailCode(const QString& email) const {
    if (real_) return real_->lastEmailCode(email);
    const User* user = userFor(email);
    return user ? user->lastCode : std::nullopt;
}

AuthSession FakeSyncService::issueSession(const QString& email) {
    if (real_) return real_->issueSession(email);
    // Goes through signIn, so the returned tokens are live in tokens_. The session email is
    // lower-cased like the stored key.
    const QJsonObject tokens = QJsonDocument::fromJson(signIn(key(email)).body).object();
    return AuthSession{tokens.value(QStringLiteral("accessToken")).toString(),
                       tokens.value(QStringLiteral("refreshToken")).toString(), email.toLower()};
}

std::vector<ClientRequest> FakeSyncService::clientRequests(const QByteArray& method,
                                                           const QString& path) const {
    std::vector<ClientRequest> matching;
    if (real_) {
        // The driver's requests are filtered here by method and path, an empty one matching any.
        // The fake's requests are filtered by the server and given 0 as the third field.
        for (ClientRequest& request : real_->clientRequests()) {
            if ((method.isEmpty() || request.method == method) &&
                (path.isEmpty() || request.path == path))
                matching.push_back(std::move(request));
        }
        return matching;
    }
    for (const RecordedRequest& request : server_.requests(method, path))
        matching.push_back(ClientRequest{request.method, request.path, 0});
    return matching;
}

void FakeSyncService::forgetClientRequests() {
    if (real_) return real_->forgetClientRequests();
    server_.clearRequests();
}

void FakeSyncService::expireAccessTokens() {
    if (real_) return real_->expireAccessTokens();
    // Clearing the access table invalidates every issued access token at once while refresh tokens
    // still work.
    tokens_.access.clear();
}
void FakeSyncService::expireRefreshTokens() {
    if (real_) fakeOnly("expireRefreshTokens");
    tokens_.refresh.clear();
}

void FakeSyncService::setGuides(QJsonArray guides) {
    if (real_) fakeOnly("setGuides");
    guides_ = std::move(guides);
}

std::vector<FakeVaultItem> FakeSyncService::items(const QString& email) const {
    if (real_) return real_->items(email);
    const User* user = userFor(email);
    return user ? user->items : std::vector<FakeVaultItem>{};
}

std::optional<FakeVaultItem> FakeSyncService::item(const QString& email, const QUuid& id) const {
    // Searches a copy from items(), so it works the same for the fake and the driver, and a
    // deleted item is still found.
    for (const FakeVaultItem& candidate : items(email)) {
        if (candidate.id == id) return candidate;
    }
    return std::nullopt;
}

FakeVaultOrder FakeSyncService::order(const QString& email) const {
    if (real_) return real_->order(email);
    const User* user = userFor(email);
    return user ? user->order : FakeVaultOrder{};
}

FakeVaultItem FakeSyncService::addItem(const QString& email, std::optional<QJsonObject> payload,
                                       std::optional<QString> clientId) {
    if (real_) {
        if (!payload) fakeOnly("an item without payload");
        return real_->addItem(email, *payload, std::move(clientId));
    }
    // Precondition: the address belongs to an added user.
    User& user = *userFor(email);
    const QDateTime now = tick();
    FakeVaultItem item;
    item.id = QUuid::createUuid();
    item.clientId = std::move(clientId);
    item.payload = std::move(payload);
    // An item without a payload gets an empty sealed text.
    item.encryptedPayload = item.payload ? seal(*item.payload) : QString();
    item.createdAt = now;
    item.updatedAt = now;
    // The index records the position the item is about to take in items, keyed by lower-cased
    // client id. createItem uses it to answer a retried create.
    if (item.clientId) user.itemByClientId.insert(item.clientId->toLower(), user.items.size());
    user.items.push_back(item);
    // A new item always goes to the end of the order and counts as an order change. For example,
    // the third item created from an empty order leaves it at version 3.
    user.order.itemIds.push_back(item.id);
    ++user.order.version;
    user.order.updatedAt = now;
    return item;
}

FakeVaultItem FakeSyncService::editItem(const QString& email, const QUuid& id,
                                        std::optional<QJsonObject> payload) {
    if (real_) {
        if (!payload) fakeOnly("an item without payload");
        return real_->editItem(email, id, *payload);
    }
    FakeVaultItem& item = *findItem(*userFor(email), id);
    item.payload = std::move(payload);
    item.encryptedPayload = item.payload ? seal(*item.payload) : QString();
    ++item.version;
    // An edit raises only the item's version and update time. The order is not touched.
    item.updatedAt = tick();
    return item;
}

FakeVaultItem FakeSyncService::deleteItem(const QString& email, const QUuid& id) {
    if (real_) return real_->deleteItem(email, id);
    User& user = *userFor(email);
    FakeVaultItem& item = *findItem(user, id);
    // Deleting a tombstone again returns it unchanged, with no new version or time.
    if (item.deletedAt) return item;
    const QDateTime now = tick();
    item.deletedAt = now;
    item.updatedAt = now;
    ++item.version;
    // Removing the item from the order raises the order's version as well as the item's.
    removeFromOrder(user.order, id, now);
    return item;
}

void FakeSyncService::setOrder(const QString& email, std::vector<QUuid> itemIds) {
    // The ids are taken as given, with no check that they exist or are live. The version is raised
    // by one.
    if (real_) return real_->setOrder(email, itemIds);
    FakeVaultOrder& order = userFor(email)->order;
    order.itemIds = std::move(itemIds);
    ++order.version;
    order.updatedAt = tick();
}

QJsonObject FakeSyncService::payload(const QString& issuer, const QString& label,
                                     const QString& secretBase32, qint64 sortOrder) {
    // Builds a payload in the shape isValidPayload accepts: SHA1, 6 digits, 30 seconds.
    return QJsonObject{{QStringLiteral("issuer"), issuer},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("secretBase32"), secretBase32},
                       {QStringLiteral("algorithm"), QStringLiteral("SHA1")},
                       {QStringLiteral("digits"), 6},
                       {QStringLiteral("periodSeconds"), 30},
                       {QStringLiteral("sortOrder"), sortOrder}};
}

// ---- helpers ----

FakeSyncService::User* FakeSyncService::userFor(const QString& email) {
    const auto it = users_.find(key(email));
    return it == users_.end() ? nullptr : &it->second;
}

const FakeSyncService::User* FakeSyncService::userFor(const QString& email) const {
    const auto it = users_.find(key(email));
    return it == users_.end() ? nullptr : &it->second;
}

FakeSyncService::User* FakeSyncService::bearer(const RecordedRequest& request) {
    const QByteArray header = request.header("Authorization");
    // Only a header beginning with "Bearer " is read, and the token is the rest after those 7
    // bytes. A token whose user was deleted also yields null.
    if (!header.startsWith("Bearer ")) return nullptr;
    const QString token = QString::fromUtf8(header.mid(7));
    const auto it = tokens_.access.constFind(token);
    return it == tokens_.access.constEnd() ? nullptr : userFor(*it);
}

FakeVaultItem* FakeSyncService::findItem(User& user, const QUuid& id) {
    for (FakeVaultItem& item : user.items) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

QString FakeSyncService::sendCode(User& user) {
    ++codeCounter_;
    // With counter 1 the code is 100000 + 7919 % 900000 = 107919. The modulo keeps every code at
    // six digits, and each new code replaces the previous one.
    user.lastCode = QString::number(100000 + (codeCounter_ * 7919) % 900000);
    return *user.lastCode;
}

void FakeSyncService::revokeSessions(const QString& userKey) {
    for (QHash<QString, QString>* table : {&tokens_.access, &tokens_.refresh}) {
        // Removes every access and refresh token whose value is this user's key, ending all of
        // that user's sessions.
        table->removeIf([&](const auto& entry) { return entry.value() == userKey; });
    }
}

QDateTime FakeSyncService::tick() {
    QDateTime now = clock_().toUTC();
    // If the clock has not moved or went back, the time becomes 1 ms after the last one, so two
    // calls in the same millisecond t give t and t+1. Update times therefore never tie, which the
    // since filter in listItems relies on.
    if (lastTick_.isValid() && now <= lastTick_) now = lastTick_.addMSecs(1);
    lastTick_ = now;
    return now;
}

QString FakeSyncService::seal(const QJsonObject& payload) const {
    QByteArray bytes = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    // Each byte of the compact JSON is XORed with one fixed byte and then Base64 encoded. The
    // sealed text thus differs from the payload but is the same for the same payload.
    for (char& byte : bytes) byte = static_cast<char>(byte ^ 0x5A);
    return QString::fromLatin1(bytes.toBase64());
}

QJsonObject FakeSyncService::orderJson(const FakeVaultOrder& order) {
    QJsonArray ids;
    for (const QUuid& id : order.itemIds) ids.append(lowerId(id));
    QJsonObject object{{QStringLiteral("itemIds"), ids},
                       {QStringLiteral("version"), order.version}};
    // An order that has never changed has no updatedAt, and the key is then left out.
    if (order.updatedAt) object.insert(QStringLiteral("updatedAt"), wireDate(*order.updatedAt));
    return object;
}

ScriptedAnswer FakeSyncService::signIn(const QString& userKey) {
    // Tokens are random UUIDs with at- and rt- prefixes. Each sign-in adds a pair without dropping
    // older ones.
    const QString access =
        QStringLiteral("at-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString refresh =
        QStringLiteral("rt-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    tokens_.access.insert(access, userKey);
    tokens_.refresh.insert(refresh, userKey);
    return ScriptedAnswer::json(200, QJsonObject{{QStringLiteral("accessToken"), access},
                                                 {QStringLiteral("refreshToken"), refresh}});
}

void FakeSyncService::loseAnswers(QByteArray method, QString path, int times) {
    if (real_) fakeOnly("loseAnswers");
    // Each call queues one loss per time, and handle() consumes one matching entry per request.
    for (int i = 0; i < times; ++i) lostAnswers_.push_back(LostAnswer{method, path});
}

// ---- the service ----

ScriptedAnswer FakeSyncService::handle(const RecordedRequest& request) {
    // The request is served in full first, so its change takes effect even when its answer is then
    // lost.
    ScriptedAnswer answer = serve(request);
    const auto lost = std::find_if(lostAnswers_.begin(), lostAnswers_.end(), [&](const auto& l) {
        return l.method == request.method && l.path == request.path;
    });
    if (lost == lostAnswers_.end()) return answer;
    lostAnswers_.erase(lost);
    // Broken off after the head: a connection closed before any answer may be resent by the
    // client's network stack on its own.
    return ScriptedAnswer::breakOff();
}

ScriptedAnswer FakeSyncService::serve(const RecordedRequest& request) {
    // Auth routes need no verified address, and guides need no token at all.
    if (request.path.startsWith(QLatin1String("auth/"))) return handleAuth(request);
    if (request.path == QLatin1String("guides") && request.method == "GET") {
        return ScriptedAnswer::json(200, QJsonObject{{QStringLiteral("guides"), guides_}});
    }
    if (request.path.startsWith(QLatin1String("vault/"))) {
        User* user = bearer(request);
        if (!user) return unauthorized();
        // The vault is for an address its owner has proved, as on the real service.
        if (!user->verified) return ScriptedAnswer::message(403, unverifiedMessage);
        return handleVault(request, *user);
    }
    return notFound();
}

ScriptedAnswer FakeSyncService::handleAuth(const RecordedRequest& request) {
    // Routes are matched as "METHOD path" strings, so a known path with another method ends at
    // notFound.
    const QString route = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    if (route == QLatin1String("GET auth/account")) {
        User* user = bearer(request);
        if (!user) return unauthorized();
        return ScriptedAnswer::json(
            200, QJsonObject{{QStringLiteral("email"), user->email.toLower()},
                             {QStringLiteral("hasPassword"), user->password.has_value()}});
    }
    // Every remaining route needs a JSON object body. Without one the answer is 400 before any
    // route is tried, even for logout.
    const std::optional<QJsonObject> body = bodyObject(request);
    if (!body) return badRequest();
    const auto email = stringField(*body, QStringLiteral("email"));
    const auto password = stringField(*body, QStringLiteral("password"));
    const auto code = stringField(*body, QStringLiteral("code"));
    const auto refreshToken = stringField(*body, QStringLiteral("refreshToken"));

    if (route == QLatin1String("POST auth/register")) {
        // An empty password is refused. A new registrant starts unverified, is sent a code and is
        // signed in at once.
        if (!email || !password || password->isEmpty()) return badRequest();
        if (hasUser(*email)) {
            return ScriptedAnswer::message(409, QStringLiteral("Этот email уже зарегистрирован."));
        }
        addUser(*email, *password, false);
        sendCode(*userFor(*email));
        return signIn(key(*email));
    }
    if (route == QLatin1String("POST auth/login")) {
        const User* user = email ? userFor(*email) : nullptr;
        // An unknown address and a wrong password give the same 401, and a user without a password
        // never matches.
        if (!user || !password || user->password != *password) {
            return ScriptedAnswer::message(401, QStringLiteral("Неверный email или пароль."));
        }
        return signIn(key(*email));
    }
    if (route == QLatin1String("POST auth/email-code/request")) {
        if (!email) return badRequest();
        // Asking for a code for an unknown address creates a passwordless, unverified user for it.
        if (!hasUser(*email)) addUser(*email, std::nullopt, false);
        sendCode(*userFor(*email));
        return noContent();
    }
    if (route == QLatin1String("POST auth/email-code/confirm") ||
        route == QLatin1String("POST auth/email/verification/confirm-code")) {
        User* user = email ? userFor(*email) : nullptr;
        if (!user || !code || !user->lastCode || *user->lastCode != *code) {
            return ScriptedAnswer::message(400, QStringLiteral("Неверный или устаревший код."));
        }
        user->lastCode.reset();
        // Both confirm routes consume the code and verify the address. Only the email-code route
        // signs in; the verification route answers 204.
        const bool signingIn = request.path == QLatin1String("auth/email-code/confirm");
        if (signingIn && !user->verified) {
            // The first proof of the address by someone who receives its mail: whoever registered
            // it before loses the password they chose and every session.
            user->password.reset();
            revokeSessions(key(*email));
        }
        user->verified = true;
        if (signingIn) return signIn(key(*email));
        return noContent();
    }
    if (route == QLatin1String("POST auth/email/verification/request")) {
        User* user = email ? userFor(*email) : nullptr;
        if (!user) return notFound();
        sendCode(*user);
        return noContent();
    }
    if (route == QLatin1String("POST auth/password/reset/request")) {
        if (!email) return badRequest();
        if (User* user = userFor(*email)) sendCode(*user);
        return noContent();  // the same answer whether or not the address is known
    }
    if (route == QLatin1String("POST auth/refresh")) {
        // A missing refreshToken field is treated like an unknown token.
        const auto it =
            refreshToken ? tokens_.refresh.constFind(*refreshToken) : tokens_.refresh.constEnd();
        if (it == tokens_.refresh.constEnd()) {
            return ScriptedAnswer::message(401, QStringLiteral("Сессия истекла."));
        }
        const QString userKey = *it;
        // A refresh token that has been used once therefore gets 401 on a second try.
        tokens_.refresh.erase(it);  // the refresh token rotates
        return signIn(userKey);
    }
    if (route == QLatin1String("POST auth/logout")) {
        // Logout drops only the given refresh token; access tokens stay valid.
        if (refreshToken) tokens_.refresh.remove(*refreshToken);
        return noContent();
    }
    if (route == QLatin1String("POST auth/password/change")) {
        User* user = bearer(request);
        if (!user) return unauthorized();
        const auto current = stringField(*body, QStringLiteral("currentPassword"));
        const auto next = stringField(*body, QStringLiteral("newPassword"));
        if (!next || next->isEmpty()) return badRequest();
        // A user without a password may set one without giving a current one. When a password is
        // set, a missing currentPassword gets 403.
        if (user->password && current != user->password) {
            return ScriptedAnswer::message(403, QStringLiteral("Неверный текущий пароль."));
        }
        user->password = *next;
        revokeSessions(key(user->email));  // every session ends when the password changes
        return noContent();
    }
    if (route == QLatin1String("DELETE auth/account")) {
        User* user = bearer(request);
        if (!user) return unauthorized();
        // The password field is required even for a passwordless user, for whom any value is
        // accepted.
        if (!password || (user->password && *user->password != *password)) {
            return ScriptedAnswer::message(403, QStringLiteral("Неверный пароль."));
        }
        const QString userKey = key(user->email);
        revokeSessions(userKey);
        // Erasing the user also drops their items and order. The tokens were revoked first, so
        // bearer() finds nothing for them.
        users_.erase(userKey);
        return noContent();
    }
    return notFound();
}

ScriptedAnswer FakeSyncService::handleVault(const RecordedRequest& request, User& user) {
    if (request.path == QLatin1String("vault/items")) {
        if (request.method == "GET") return listItems(request, user);
        if (request.method == "POST") return createItem(request, user);
        return notFound();
    }
    if (request.path == QLatin1String("vault/order")) {
        if (request.method == "GET") return ScriptedAnswer::json(200, orderJson(user.order));
        if (request.method == "PUT") return putOrder(request, user);
        return notFound();
    }
    const QString prefix = QStringLiteral("vault/items/");
    if (!request.path.startsWith(prefix)) return notFound();
    // A malformed id parses as the null UUID, which is treated as not found.
    const QUuid id = QUuid::fromString(request.path.mid(prefix.size()));
    FakeVaultItem* item = id.isNull() ? nullptr : findItem(user, id);
    if (!item) return ScriptedAnswer::message(404, QStringLiteral("Запись не найдена."));
    // The item is looked up before the method is checked, so an unknown id gets the item 404 even
    // for an unsupported method.
    if (request.method != "PATCH" && request.method != "DELETE") return notFound();
    // A stale If-Match gets 412 before the body is read.
    if (!matchesVersion(request, *item)) {
        return ScriptedAnswer::message(412,
                                       QStringLiteral("Запись изменена на другом устройстве."));
    }
    if (request.method == "PATCH") return updateItem(request, user, id);
    // Deleting goes through deleteItem, so a tombstone is returned as is and the order shrinks by
    // the item.
    return itemAnswer(deleteItem(user.email, id));
}

ScriptedAnswer FakeSyncService::listItems(const RecordedRequest& request, const User& user) const {
    std::optional<QDateTime> since;
    const QString sinceText = request.queryValue(QStringLiteral("since"));
    if (!sinceText.isEmpty()) {
        // An unparseable since gets 400. A valid one keeps only items changed strictly after it.
        since = QDateTime::fromString(sinceText, Qt::ISODateWithMs);
        if (!since->isValid()) return badRequest();
    }
    std::vector<FakeVaultItem> changed;
    for (const FakeVaultItem& item : user.items) {
        if (!since || item.updatedAt > *since) changed.push_back(item);
    }
    // A stable sort by update time lists changes oldest first.
    std::stable_sort(changed.begin(), changed.end(),
                     [](const auto& a, const auto& b) { return a.updatedAt < b.updatedAt; });
    // The body is assembled from toJsonText, so each item is byte for byte what the single-item
    // answers send.
    QByteArray body = "{\"items\":[";
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (i > 0) body += ',';
        body += changed[i].toJsonText();
    }
    body += "]}";
    return ScriptedAnswer::json(200, std::move(body));
}

ScriptedAnswer FakeSyncService::createItem(const RecordedRequest& request, User& user) {
    const std::optional<QJsonObject> body = bodyObject(request);
    if (!body) return badRequest();
    const auto clientId = stringField(*body, QStringLiteral("clientId"));
    const QJsonValue payload = body->value(QStringLiteral("payload"));
    if (!clientId || !isValidPayload(payload) ||
        !body->value(QStringLiteral("version")).isDouble()) {
        return badRequest();
    }
    // A retried create (its answer was lost) gets the item it already made.
    const auto made = user.itemByClientId.constFind(clientId->toLower());
    if (made != user.itemByClientId.cend()) {
        // The stored item comes back with 200 rather than 201, and the new payload is ignored.
        return ScriptedAnswer::json(200, user.items.at(*made).toJsonText());
    }
    // addItem appends the item to items, the client-id index and the order.
    return ScriptedAnswer::json(201,
                                addItem(user.email, payload.toObject(), clientId).toJsonText());
}

ScriptedAnswer FakeSyncService::updateItem(const RecordedRequest& request, User& user,
                                           const QUuid& id) {
    const std::optional<QJsonObject> body = bodyObject(request);
    if (!body || !isValidPayload(body->value(QStringLiteral("payload"))) ||
        !body->value(QStringLiteral("version")).isDouble()) {
        return badRequest();
    }
    std::optional<QDateTime> deletedAt;
    if (const auto text = stringField(*body, QStringLiteral("deletedAt"))) {
        deletedAt = QDateTime::fromString(*text, Qt::ISODateWithMs);
        if (!deletedAt->isValid()) return badRequest();
    }
    FakeVaultItem& item = *findItem(user, id);
    const QDateTime now = tick();
    item.payload = body->value(QStringLiteral("payload")).toObject();
    item.encryptedPayload = seal(*item.payload);
    // The sent version wins when it is ahead (a kept local version); otherwise the next one.
    item.version = std::max(item.version + 1,
                            static_cast<qint64>(body->value(QStringLiteral("version")).toDouble()));
    item.updatedAt = now;
    // deletedAt is taken from each body, so an update without it clears the tombstone. The order
    // is only ever shrunk here.
    item.deletedAt = deletedAt;
    if (deletedAt) removeFromOrder(user.order, id, now);
    return itemAnswer(item);
}

ScriptedAnswer FakeSyncService::putOrder(const RecordedRequest& request, User& user) {
    const std::optional<QJsonObject> body = bodyObject(request);
    if (!body || !body->value(QStringLiteral("itemIds")).isArray() ||
        !body->value(QStringLiteral("version")).isDouble()) {
        return badRequest();
    }
    // The version must equal the current one exactly, so both older and newer versions get 409.
    if (static_cast<qint64>(body->value(QStringLiteral("version")).toDouble()) !=
        user.order.version) {
        return ScriptedAnswer::message(409,
                                       QStringLiteral("Порядок изменён на другом устройстве."));
    }
    std::vector<QUuid> ids;
    for (const QJsonValue& value : body->value(QStringLiteral("itemIds")).toArray()) {
        // A non-string entry reads as an empty string and parses as the null UUID, so it is
        // refused like an unknown id. One bad id refuses the whole upload with nothing changed.
        const QUuid id = QUuid::fromString(value.toString());
        const FakeVaultItem* item = id.isNull() ? nullptr : findItem(user, id);
        if (!item || item->deletedAt) return badRequest();
        // A repeated id keeps its first position.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    // The order always lists every live item: the ones the upload left out go last.
    for (const QUuid& id : user.order.itemIds) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    user.order.itemIds = std::move(ids);
    // An accepted upload raises the version by one even when the sequence is unchanged.
    ++user.order.version;
    user.order.updatedAt = tick();
    return ScriptedAnswer::json(200, orderJson(user.order));
}

}  // namespace kestrova::test
