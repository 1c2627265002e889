#include "APIClient.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <QCoro/QCoroNetworkReply>

#include "core/api/APIErrors.h"
#include "core/api/AccountProfileJson.h"
#include "core/api/AuthBodiesJson.h"
#include "core/api/RemoteVaultItemJson.h"
#include "core/api/ServerErrorJson.h"
#include "core/api/VaultBodiesJson.h"
#include "core/api/VaultOrderJson.h"
#include "core/config/ApplicationInfo.h"

namespace kestrova {

namespace {

QString invalidURLMessage() {
    return QStringLiteral("Некорректный URL API.");
}

void requireUsableBaseURL(const QUrl& url) {
    if (!ApplicationInfo::isUsableSyncServiceURL(url)) throw APIError(0, invalidURLMessage());
}

QNetworkRequest commonRequest(std::chrono::milliseconds transferTimeout) {
    QNetworkRequest request;
    request.setTransferTimeout(static_cast<int>(transferTimeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The client keeps no cookies: the shared network manager's jar is neither read nor fed.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // A bearer token must never follow a redirect to another host: a 3xx is a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Cache-Control", "no-cache, no-store");
    request.setRawHeader("Pragma", "no-cache");
    return request;
}

// Canonical hyphenated text of a UUID without braces, lower case: ids in paths and orders.
QString lowerCaseId(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toLower();
}
QString upperCaseId(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// A fresh random value in every listing URL, so that no cache on the way can answer it.
QString cacheBustItem() {
    return QStringLiteral("cacheBust=") + upperCaseId(QUuid::createUuid());
}

// YYYY-MM-DDThh:mm:ss.sssZ in UTC.
QString millisecondDate(const QDateTime& date) {
    return QLocale::c().toString(date.toUTC(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

template <class R>
R decodeAnswer(const QByteArray& body) {
    return json::decode<R>(body);
}

// An empty success body is a complete answer of the endpoints that return nothing.
template <>
EmptyResponse decodeAnswer<EmptyResponse>(const QByteArray& body) {
    if (body.isEmpty()) return EmptyResponse{};
    return json::decode<EmptyResponse>(body);
}

APIError failedStatus(int status, const QByteArray& body) {
    try {
        return APIError(status, json::decode<ServerError>(body).message);
    } catch (const DecodingError&) {
        return APIError(status, QStringLiteral("Ошибка API (%1).").arg(status));
    }
}

// The classification of a finished reply. An answer with an HTTP status is judged by its
// status whatever error() says (Qt reports 401 as an error, and it must reach the token
// refresh as a 401); a 2xx answer that broke off, or no answer at all, is a transport failure.
QByteArray answerOf(QNetworkReply& reply, QByteArray body) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply.error();
    if (!status.isValid()) {
        if (error != QNetworkReply::NoError) {
            throw TransportError::fromNetworkError(error, reply.errorString());
        }
        throw APIError(0, QStringLiteral("Некорректный ответ сервера."));
    }
    const int code = status.toInt();
    if (code < 200 || code > 299) throw failedStatus(code, body);
    if (error != QNetworkReply::NoError) {
        throw TransportError::fromNetworkError(error, reply.errorString());
    }
    return body;
}

// Holds a reply to the client's limits while it runs: takes the body as it arrives, so that
// no more than the size limit is ever held, and abandons the reply as soon as its answer
// declares or delivers more, or when the deadline passes. A child of the reply, so it lives
// exactly as long as the reply does.
class AnswerLimiter : public QObject {
public:
    AnswerLimiter(QNetworkReply* reply, qint64 maximumSize, std::chrono::milliseconds deadline)
        : QObject(reply), reply_(reply), maximumSize_(maximumSize) {
        // Qt stops reading from the socket while this much waits unread in the reply.
        reply->setReadBufferSize(std::min(maximumSize + 1, readBufferSize));
        connect(reply, &QNetworkReply::metaDataChanged, this, &AnswerLimiter::checkDeclaredSize);
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this](qint64 received, qint64 total) {
                    if (received > maximumSize_ || total > maximumSize_) {
                        stop(TransportError::Code::other);
                    }
                });
        connect(reply, &QNetworkReply::readyRead, this, &AnswerLimiter::take);
        connect(reply, &QNetworkReply::finished, &deadline_, &QTimer::stop);
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this,
                [this] { stop(TransportError::Code::timedOut); });
        deadline_.start(deadline);
    }

    // Why the client abandoned the reply, if it did.
    const std::optional<TransportError::Code>& stoppedFor() const { return stoppedFor_; }

    // The whole body of a finished reply; nothing when what was left unread passes the limit.
    QByteArray takeBody() {
        take();
        return std::move(body_);
    }

private:
    static constexpr qint64 readBufferSize = 1 << 20;

    void checkDeclaredSize() {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maximumSize_) {
            stop(TransportError::Code::other);
        }
    }

    void take() {
        if (stoppedFor_ || !reply_->isReadable()) return;
        if (body_.size() + reply_->bytesAvailable() > maximumSize_) {
            stop(TransportError::Code::other);
            return;
        }
        body_ += reply_->readAll();
    }

    // abort() finishes the reply at once, and the waiting request may resume inside it: it
    // is the last thing done here.
    void stop(TransportError::Code code) {
        if (stoppedFor_) return;
        stoppedFor_ = code;
        body_.clear();
        deadline_.stop();
        if (!reply_->isFinished()) reply_->abort();
    }

    QNetworkReply* reply_;
    qint64 maximumSize_;
    QByteArray body_;
    std::optional<TransportError::Code> stoppedFor_;
    QTimer deadline_;
};

// Owns a reply until the routine ends; the manager may already have destroyed it.
class ReplyGuard {
public:
    explicit ReplyGuard(QNetworkReply* reply) : reply_(reply) {}
    ~ReplyGuard() {
        if (reply_) reply_->deleteLater();
    }
    ReplyGuard(const ReplyGuard&) = delete;
    ReplyGuard& operator=(const ReplyGuard&) = delete;
    QNetworkReply* get() const { return reply_.data(); }

private:
    QPointer<QNetworkReply> reply_;
};

}  // namespace

APIClient::APIClient(QUrl baseURL, QNetworkAccessManager* network,
                     std::chrono::milliseconds transferTimeout,
                     std::chrono::milliseconds requestDeadline, qint64 maximumAnswerSize)
    : baseURL_(std::move(baseURL)),
      network_(network),
      transferTimeout_(transferTimeout),
      requestDeadline_(requestDeadline),
      maximumAnswerSize_(maximumAnswerSize),
      baseRequest_(commonRequest(transferTimeout)) {
    requireUsableBaseURL(baseURL_);
}

QUrl APIClient::resolve(const QString& path) const {
    const QUrl relative(path, QUrl::StrictMode);
    if (!relative.isValid()) throw APIError(0, invalidURLMessage());
    const QUrl url = baseURL_.resolved(relative);
    if (!url.isValid()) throw APIError(0, invalidURLMessage());
    return url;
}

QNetworkRequest APIClient::makeRequest(const QUrl& url, const std::optional<QString>& accessToken,
                                       bool hasBody, std::optional<qint64> basedOn) const {
    QNetworkRequest request = baseRequest_;
    request.setUrl(url);
    if (hasBody) request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    if (accessToken) request.setRawHeader("Authorization", "Bearer " + accessToken->toUtf8());
    if (basedOn) request.setRawHeader("If-Match", '"' + QByteArray::number(*basedOn) + '"');
    return request;
}

QCoro::Task<QByteArray> APIClient::send(QString path, QByteArray method,
                                        std::optional<QString> accessToken,
                                        std::optional<QByteArray> body,
                                        std::optional<qint64> basedOn) {
    const QNetworkRequest request =
        makeRequest(resolve(path), accessToken, body.has_value(), basedOn);
    const ReplyGuard reply(body ? network_->sendCustomRequest(request, method, *body)
                                : network_->sendCustomRequest(request, method));
    auto* limiter = new AnswerLimiter(reply.get(), maximumAnswerSize_, requestDeadline_);
    co_await reply.get();
    if (!reply.get()) throw TransportError(TransportError::Code::other);
    QByteArray answer = limiter->takeBody();
    // Said apart here: Qt reports every abort as a cancellation.
    if (limiter->stoppedFor()) throw TransportError(*limiter->stoppedFor());
    co_return answerOf(*reply.get(), std::move(answer));
}

QCoro::Task<AuthSession> APIClient::sessionFrom(QString path, QByteArray body,
                                                std::optional<QString> email) {
    const QByteArray answer = co_await send(std::move(path), "POST", std::nullopt, std::move(body));
    const auto tokens = decodeAnswer<TokenResponse>(answer);
    if (email) email = email->toLower();
    co_return AuthSession{tokens.accessToken, tokens.refreshToken, email};
}

QCoro::Task<AuthSession> APIClient::login(QString email, QString password) {
    QByteArray body = json::encode(Credentials{email, password});
    co_return co_await sessionFrom(QStringLiteral("auth/login"), std::move(body), email);
}

QCoro::Task<AuthSession> APIClient::registerAccount(QString email, QString password) {
    QByteArray body = json::encode(Credentials{email, password});
    co_return co_await sessionFrom(QStringLiteral("auth/register"), std::move(body), email);
}

QCoro::Task<> APIClient::requestEmailLoginCode(QString email) {
    QByteArray body = json::encode(EmailBody{email});
    decodeAnswer<EmptyResponse>(co_await send(QStringLiteral("auth/email-code/request"), "POST",
                                              std::nullopt, std::move(body)));
}

QCoro::Task<AuthSession> APIClient::confirmEmailLoginCode(QString email, QString code) {
    QByteArray body = json::encode(VerificationBody{email, code});
    co_return co_await sessionFrom(QStringLiteral("auth/email-code/confirm"), std::move(body),
                                   email);
}

QCoro::Task<AuthSession> APIClient::refresh(QString refreshToken) {
    QByteArray body = json::encode(RefreshBody{refreshToken});
    co_return co_await sessionFrom(QStringLiteral("auth/refresh"), std::move(body), std::nullopt);
}

QCoro::Task<> APIClient::logout(AuthSession session) {
    QByteArray body = json::encode(RefreshBody{session.refreshToken});
    decodeAnswer<EmptyResponse>(
        co_await send(QStringLiteral("auth/logout"), "POST", std::nullopt, std::move(body)));
}

QCoro::Task<> APIClient::requestEmailVerification(QString email) {
    QByteArray body = json::encode(EmailBody{email});
    decodeAnswer<EmptyResponse>(co_await send(QStringLiteral("auth/email/verification/request"),
                                              "POST", std::nullopt, std::move(body)));
}

QCoro::Task<> APIClient::confirmEmail(QString email, QString code) {
    QByteArray body = json::encode(VerificationBody{email, code});
    decodeAnswer<EmptyResponse>(
        co_await send(QStringLiteral("auth/email/verification/confirm-code"), "POST", std::nullopt,
                      std::move(body)));
}

QCoro::Task<> APIClient::requestPasswordReset(QString email) {
    QByteArray body = json::encode(EmailBody{email});
    decodeAnswer<EmptyResponse>(co_await send(QStringLiteral("auth/password/reset/request"), "POST",
                                              std::nullopt, std::move(body)));
}

QCoro::Task<> APIClient::changePassword(QString accessToken, std::optional<QString> currentPassword,
                                        QString newPassword) {
    QByteArray body = json::encode(ChangePasswordBody{currentPassword, newPassword});
    decodeAnswer<EmptyResponse>(co_await send(QStringLiteral("auth/password/change"), "POST",
                                              accessToken, std::move(body)));
}

QCoro::Task<> APIClient::deleteAccount(QString accessToken, QString password) {
    QByteArray body = json::encode(PasswordBody{password});
    decodeAnswer<EmptyResponse>(
        co_await send(QStringLiteral("auth/account"), "DELETE", accessToken, std::move(body)));
}

QCoro::Task<AccountProfile> APIClient::profile(QString accessToken) {
    co_return decodeAnswer<AccountProfile>(
        co_await send(QStringLiteral("auth/account"), "GET", accessToken, std::nullopt));
}

QCoro::Task<std::vector<RemoteVaultItem>> APIClient::listVault(QString accessToken,
                                                               std::optional<QDateTime> since) {
    QString path = QStringLiteral("vault/items?") + cacheBustItem();
    if (since) {
        // The formatted date holds only characters allowed in a query; ':' stays as it is.
        path += QStringLiteral("&since=") +
                QString::fromLatin1(QUrl::toPercentEncoding(millisecondDate(*since), ":"));
    }
    co_return decodeAnswer<ItemsResponse>(
        co_await send(std::move(path), "GET", accessToken, std::nullopt))
        .items;
}

QCoro::Task<VaultOrder> APIClient::vaultOrder(QString accessToken) {
    co_return decodeAnswer<VaultOrder>(co_await send(
        QStringLiteral("vault/order?") + cacheBustItem(), "GET", accessToken, std::nullopt));
}

QCoro::Task<VaultOrder> APIClient::updateOrder(VaultOrder order, QString accessToken) {
    OrderBody orderBody{{}, order.version};
    orderBody.itemIds.reserve(order.itemIds.size());
    for (const QUuid& id : order.itemIds) orderBody.itemIds.push_back(lowerCaseId(id));
    QByteArray body = json::encode(orderBody);
    co_return decodeAnswer<VaultOrder>(
        co_await send(QStringLiteral("vault/order"), "PUT", accessToken, std::move(body)));
}

QCoro::Task<RemoteVaultItem> APIClient::create(OTPAccount account, QString accessToken) {
    QByteArray body =
        json::encode(CreateItemBody{upperCaseId(account.id), account.payload(), account.version});
    co_return decodeAnswer<RemoteVaultItem>(
        co_await send(QStringLiteral("vault/items"), "POST", accessToken, std::move(body)));
}

QCoro::Task<RemoteVaultItem> APIClient::update(OTPAccount account, QString accessToken) {
    if (!account.remoteID) {
        throw APIError(0, QStringLiteral("У записи отсутствует remote ID."));
    }
    QByteArray body =
        json::encode(UpdateItemBody{account.payload(), account.version, account.deletedAt});
    co_return decodeAnswer<RemoteVaultItem>(
        co_await send(QStringLiteral("vault/items/") + lowerCaseId(*account.remoteID), "PATCH",
                      accessToken, std::move(body), account.version));
}

QCoro::Task<RemoteVaultItem> APIClient::deleteItem(QUuid remoteID, QString accessToken,
                                                   std::optional<qint64> basedOn) {
    co_return decodeAnswer<RemoteVaultItem>(
        co_await send(QStringLiteral("vault/items/") + lowerCaseId(remoteID), "DELETE", accessToken,
                      std::nullopt, basedOn));
}

QCoro::Task<std::vector<SetupGuide>> APIClient::guides() {
    co_return decodeAnswer<GuidesResponse>(
        co_await send(QStringLiteral("guides"), "GET", std::nullopt, std::nullopt))
        .guides;
}

QCoro::Task<QByteArray> APIClient::picture(QUrl url) {
    // The address comes from the service's guides: the same transport rule as the service's own.
    if (!url.isValid() || url.host().isEmpty() || !ApplicationInfo::isProtectedTransport(url)) {
        throw APIError(0, invalidURLMessage());
    }
    co_return co_await send(url.toString(QUrl::FullyEncoded), "GET", std::nullopt, std::nullopt);
}

}  // namespace kestrova
