#pragma once

#include <QString>

#include "LocalizedError.h"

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

}  // namespace kestrova
