#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <vector>

#include "core/api/AccountProfile.h"
#include "core/api/AuthSession.h"
#include "core/api/RemoteVaultItem.h"
#include "core/api/VaultOrder.h"
#include "core/catalog/SetupGuide.h"
#include "core/otp/OTPAccount.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace kestrova {

// The one client of the sync service. Every endpoint makes exactly one request through send()
// and keeps no state between requests: tokens are passed in on every call, nothing is cached,
// nothing is retried (the callers retry and refresh tokens).
//
// Failures: APIError for an HTTP answer outside 200-299 (the service's "message", or
// "Ошибка API (<status>).") and for failures on the client side (status 0); TransportError
// when no HTTP answer arrived; DecodingError for a success body that does not decode.
class APIClient {
public:
    // baseURL must be absolute and end in "/", and use HTTPS unless its host is a loopback
    // address (127.0.0.0/8, ::1, localhost): tokens and secrets never travel in clear text off
    // this machine. Any other base URL is refused with APIError 0 "Некорректный URL API.".
    // The network manager is the owner's, long-lived, and must outlive the client.
    //
    // Limits: a request fails with TransportError timedOut when no byte moves for
    // transferTimeout, or when it is not done within requestDeadline however steadily bytes
    // move; an answer (body of any status) that declares or delivers more than
    // maximumAnswerSize bytes is abandoned as TransportError other, and no more than that is
    // ever held. A vault of 10 000 items is about 5 MiB.
    APIClient(QUrl baseURL, QNetworkAccessManager* network,
              std::chrono::milliseconds transferTimeout = std::chrono::seconds(60),
              std::chrono::milliseconds requestDeadline = std::chrono::seconds(120),
              qint64 maximumAnswerSize = defaultMaximumAnswerSize);

    static constexpr qint64 defaultMaximumAnswerSize = qint64(32) << 20;

    const QUrl& baseURL() const { return baseURL_; }

    // Authentication and account. The sessions of login, registerAccount and
    // confirmEmailLoginCode carry the given e-mail in lower case; refresh gives none.
    QCoro::Task<AuthSession> login(QString email, QString password);
    QCoro::Task<AuthSession> registerAccount(QString email, QString password);
    QCoro::Task<> requestEmailLoginCode(QString email);
    QCoro::Task<AuthSession> confirmEmailLoginCode(QString email, QString code);
    QCoro::Task<AuthSession> refresh(QString refreshToken);
    QCoro::Task<> logout(AuthSession session);
    QCoro::Task<> requestEmailVerification(QString email);
    QCoro::Task<> confirmEmail(QString email, QString code);
    QCoro::Task<> requestPasswordReset(QString email);
    QCoro::Task<> changePassword(QString accessToken, std::optional<QString> currentPassword,
                                 QString newPassword);
    QCoro::Task<> deleteAccount(QString accessToken, QString password);
    QCoro::Task<AccountProfile> profile(QString accessToken);

    // Vault. Without `since` the listing is the whole vault. update fails without a request
    // when the account has no remoteID.
    //
    // An update is based on the item's version that the account last took from the service (its
    // `version`), and says so in "If-Match": a service that holds a newer version refuses it with
    // 412 instead of undoing another device's change. A deletion says so when given `basedOn`.
    QCoro::Task<std::vector<RemoteVaultItem>> listVault(QString accessToken,
                                                        std::optional<QDateTime> since);
    QCoro::Task<VaultOrder> vaultOrder(QString accessToken);
    QCoro::Task<VaultOrder> updateOrder(VaultOrder order, QString accessToken);
    QCoro::Task<RemoteVaultItem> create(OTPAccount account, QString accessToken);
    QCoro::Task<RemoteVaultItem> update(OTPAccount account, QString accessToken);
    QCoro::Task<RemoteVaultItem> deleteItem(QUuid remoteID, QString accessToken,
                                            std::optional<qint64> basedOn = std::nullopt);

    // The public setup guides; sends no token.
    QCoro::Task<std::vector<SetupGuide>> guides();
    // A public picture, such as a guide step's screenshot, at an absolute HTTPS URL (plain HTTP
    // only on loopback); sends no token. Any other URL is refused with APIError 0
    // "Некорректный URL API.".
    QCoro::Task<QByteArray> picture(QUrl url);

private:
    // The one request routine: resolves `path` (which may carry a query) against the base URL,
    // sends it and returns the body of a 2xx answer; throws for everything else.
    // `basedOn` is the item version the request expects the service to hold ("If-Match").
    QCoro::Task<QByteArray> send(QString path, QByteArray method,
                                 std::optional<QString> accessToken, std::optional<QByteArray> body,
                                 std::optional<qint64> basedOn = std::nullopt);
    QUrl resolve(const QString& path) const;
    QNetworkRequest makeRequest(const QUrl& url, const std::optional<QString>& accessToken,
                                bool hasBody, std::optional<qint64> basedOn) const;
    QCoro::Task<AuthSession> sessionFrom(QString path, QByteArray body,
                                         std::optional<QString> email);

    QUrl baseURL_;
    QNetworkAccessManager* network_;
    std::chrono::milliseconds transferTimeout_;
    std::chrono::milliseconds requestDeadline_;
    qint64 maximumAnswerSize_;
    // What every request has in common (timeout, cache, cookie and redirect rules, the fixed
    // headers), made once: each request copies it and adds its URL, token and body type.
    QNetworkRequest baseRequest_;
};

}  // namespace kestrova
