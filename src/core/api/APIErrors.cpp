/*
 * Builds the client's two error types and turns Qt's reply errors into the five transport codes.
 * codeOf picks the code, fromNetworkError pairs it with Qt's technical text, and description gives
 * each code a fixed Russian message for the user, leaving that technical text aside.
 */
#include "APIErrors.h"

namespace kestrova {

APIError::APIError(qint64 statusCode, QString message)
    : statusCode_(statusCode), message_(std::move(message)) {}

TransportError::TransportError(Code code, QString detail)
    : code_(code), detail_(std::move(detail)) {}

namespace {

// Sorts Qt's error into a cause the user can act on; any error value not listed here, including
// the HTTP-level ones, becomes other.
TransportError::Code codeOf(QNetworkReply::NetworkError error) {
    using E = QNetworkReply::NetworkError;
    using C = TransportError::Code;
    switch (error) {
        case E::ConnectionRefusedError:
        case E::NetworkSessionFailedError:
        case E::TemporaryNetworkFailureError:
        case E::BackgroundRequestNotAllowedError:
        case E::ProxyConnectionRefusedError:
            return C::notConnected;
        case E::HostNotFoundError:
        case E::ProxyNotFoundError:
            return C::hostNotFound;
        case E::TimeoutError:
        // A reply aborted by the transfer timeout finishes as cancelled, so it is reported as
        // timedOut.
        case E::OperationCanceledError:
        case E::ProxyTimeoutError:
            return C::timedOut;
        case E::SslHandshakeFailedError:
        case E::InsecureRedirectError:
            return C::secureConnectionFailed;
        default:
            return C::other;
    }
}

}  // namespace

TransportError TransportError::fromNetworkError(QNetworkReply::NetworkError error, QString detail) {
    return TransportError(codeOf(error), std::move(detail));
}

QString TransportError::description() const {
    switch (code_) {
        case Code::notConnected:
            return QStringLiteral("Нет подключения к серверу.");
        case Code::hostNotFound:
            return QStringLiteral("Сервер не найден.");
        case Code::timedOut:
            return QStringLiteral("Сервер не ответил вовремя.");
        case Code::secureConnectionFailed:
            return QStringLiteral("Не удалось установить защищённое соединение.");
        // other has no text of its own and falls through to the generic network message below.
        case Code::other:
            break;
    }
    return QStringLiteral("Ошибка сети.");
}

}  // namespace kestrova
