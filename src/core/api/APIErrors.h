#pragma once

#include <QNetworkReply>
#include <QString>

#include "core/errors/LocalizedError.h"

namespace kestrova {

// A failed answer of the sync service (statusCode is its HTTP status), or a failure on the
// client side that has no usable answer (statusCode 0). The user reads message() as it stands.
class APIError : public LocalizedError {
public:
    APIError(qint64 statusCode, QString message);

    qint64 statusCode() const { return statusCode_; }
    QString message() const { return message_; }
    QString description() const override { return message_; }

    bool operator==(const APIError& other) const {
        return statusCode_ == other.statusCode_ && message_ == other.message_;
    }

private:
    qint64 statusCode_;
    QString message_;
};

// A request that ended without an HTTP answer: the connection could not be made, the server
// was not found, the transfer timed out, TLS failed, or the answer broke off. Callers retry it
// as a transient failure and show the text of its cause.
class TransportError : public LocalizedError {
public:
    enum class Code { notConnected, hostNotFound, timedOut, secureConnectionFailed, other };

    explicit TransportError(Code code, QString detail = {});

    // The cause of a finished reply's error. A cancelled reply counts as a timeout: that is the
    // transfer timeout. The client's own aborts (an answer over the size limit, the request
    // deadline) never come here; it reports them with their own codes.
    static TransportError fromNetworkError(QNetworkReply::NetworkError error, QString detail);

    Code code() const { return code_; }
    // Qt's technical text of the failure; never shown to the user.
    QString detail() const { return detail_; }
    QString description() const override;

    bool operator==(const TransportError& other) const { return code_ == other.code_; }

private:
    Code code_;
    QString detail_;
};

}  // namespace kestrova
